// GameManager's answers to the kit (presentation, tuning, settings) and to the enemies (the
// player).
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/GunRecords.h"
#include "game/progression/StoredKeys.h"
#include "monetization/RemoteConfigManager.h"

namespace game {

using QuillmoorMonetization::RemoteReader;
using QuillmoorMonetization::AdsManagement::RemoteConfigManager;

void GameManager::ProvidePorts() {
    engine::Engine& e = engine();
    e.Provide<kit::PresentationPort>(this);
    e.Provide<kit::TuningPort>(this);
    e.Provide<kit::SettingsPort>(this);
    e.Provide<PlayerPort>(this);
    // The callback captures this, so the id it returns is kept in fetchRelay_ and WithdrawPorts
    // must remove it before the manager goes away. One relay on the global event serves the
    // listeners added through SubscribeFetch.
    fetchRelay_ = RemoteConfigManager::onRemoteFetchComplete.Add([this] { fetchListeners_.Raise(); });
}

void GameManager::WithdrawPorts() {
    // The engine withdraws the ports after OnDestroy; the relay is ours to remove.
    if (fetchRelay_) RemoteConfigManager::onRemoteFetchComplete.Remove(fetchRelay_);
    // Zero means no relay is held, so a second withdrawal skips the removal.
    fetchRelay_ = 0;
    fetchListeners_.Clear();
}

void GameManager::ShowControls(bool shown) {
    // Holds the inverse of the argument: ShowControls(false) sets it to true.
    controlsHiddenForCamera_ = !shown;
    level::Show(CF2, shown);
    level::Show(secondCanvas, shown);
}

void GameManager::PlayConcussion() { level::PlayOneShot(AudioSource, concussionSound); }

void GameManager::KillingHeadshot() {
    level::PlayOneShot(AudioSource, HeadShotClip);
    level::Show(headshotFeedback, true);
}

// An empty result means no value could be read, which a caller can tell apart from a value that
// was read as false.
std::optional<bool> GameManager::RemoteBool(const std::string& key) const {
    bool value = false;
    if (RemoteReader::ReadBool(key, value)) return value;
    return std::nullopt;
}

// Keep the returned id, since UnsubscribeFetch needs it. WithdrawPorts drops the listeners still
// registered.
int GameManager::SubscribeFetch(std::function<void()> listener) { return fetchListeners_.Add(std::move(listener)); }

void GameManager::UnsubscribeFetch(int id) { fetchListeners_.Remove(id); }

std::optional<kit::GunRecordValues> GameManager::GunRecord(const kit::BaseGun& gun) const { return GunRecordOf(gun); }

// Exactly 1 counts as on; other stored numbers count as off.
bool GameManager::HapticsOn() const { return StoredKeys::Get(engine(), StoredKeys::HapticsStatus) == 1; }

int GameManager::UnlockedLevels() const { return StoredKeys::Get(engine(), StoredKeys::UnlockedLevels); }

float GameManager::SfxVolume() const { return StoredKeys::Get(engine(), StoredKeys::sfxVolume); }

}  // namespace game
