#pragma once
// The one pattern for classes that read remote tuning: read at start, and read again when a
// fetch completes, listening only while enabled. The owning component holds one:
//
//     QuillmoorMonetization::RemoteReader remote{[this] { ReadRemoteValues(); }};
//     void Start() override { remote.Read(); }
//     void OnEnable() override { remote.Enable(); }
//     void OnDisable() override { remote.Disable(); }
//
//     void ReadRemoteValues() {
//         RemoteReader::ReadDouble("EnemyHealthBoss", health);
//     }
//
// The typed reads are the one way to read remote tuning, with one default table: the scene's
// ConfigData on RemoteData. Once seeded, the store answers; before seeding, the scene default of
// the key answers; the target stays as it is when there is no store, the key has no scene
// default yet is not in the store, or the store holds another kind (which warns).
#include <functional>
#include <string>

namespace QuillmoorMonetization {

class RemoteReader {
public:
    explicit RemoteReader(std::function<void()> read) : read_(std::move(read)) {}
    ~RemoteReader() { Disable(); }
    RemoteReader(const RemoteReader&) = delete;
    RemoteReader& operator=(const RemoteReader&) = delete;

    /// Starts listening to RemoteConfigManager::onRemoteFetchComplete (idempotent).
    void Enable();
    /// Stops listening (idempotent).
    void Disable();
    bool listening() const { return listener_ != 0; }
    /// Runs the read function now.
    void Read() {
        if (read_) read_();
    }

    static bool ReadBool(const std::string& key, bool& target);
    static bool ReadDouble(const std::string& key, double& target);
    static bool ReadFloat(const std::string& key, float& target);
    /// A double value truncated towards zero.
    static bool ReadInt(const std::string& key, int& target);

private:
    std::function<void()> read_;
    int listener_ = 0;
};

}  // namespace QuillmoorMonetization
