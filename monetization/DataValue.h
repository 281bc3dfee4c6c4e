#pragma once
// One stored tuning value of the remote data store, of one of four kinds. The kind is the
// class; RemoteData::GetValue<T> answers only for the kind asked.
#include <memory>
#include <string>

class DataValue {
public:
    virtual ~DataValue() = default;
    /// Writes the value to the log ("Integer Value: 3", "Double Value: 7.9", ...).
    virtual void PrintValue() const = 0;
    /// The kind's class name, as warnings name it.
    virtual const char* KindName() const = 0;
};

class IntValue : public DataValue {
public:
    static constexpr const char* kKindName = "IntValue";
    IntValue() = default;
    explicit IntValue(int v) : value(v) {}
    int value = 0;
    void PrintValue() const override;
    const char* KindName() const override { return kKindName; }
};

class DoubleValue : public DataValue {
public:
    static constexpr const char* kKindName = "DoubleValue";
    DoubleValue() = default;
    explicit DoubleValue(double v) : value(v) {}
    double value = 0;
    void PrintValue() const override;
    const char* KindName() const override { return kKindName; }
};

class StringValue : public DataValue {
public:
    static constexpr const char* kKindName = "StringValue";
    StringValue() = default;
    explicit StringValue(std::string v) : value(std::move(v)) {}
    std::string value;
    void PrintValue() const override;
    const char* KindName() const override { return kKindName; }
};

class BooleanValue : public DataValue {
public:
    static constexpr const char* kKindName = "BooleanValue";
    BooleanValue() = default;
    explicit BooleanValue(bool v) : value(v) {}
    bool value = false;
    void PrintValue() const override;
    const char* KindName() const override { return kKindName; }
};

/// Shortest text that reads back as the same double ("7.9", "100", "0.1").
std::string FormatNumber(double value);
