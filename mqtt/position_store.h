// The position of the last minute that the broker acknowledged, kept in a
// small file that is replaced whole, so that a crash leaves the old one or
// the new one and never half of either.
#ifndef SORAMI_MQTT_POSITION_STORE_H
#define SORAMI_MQTT_POSITION_STORE_H

#include <optional>
#include <string>

#include "minute.h"

class PositionStore {
public:
    explicit PositionStore(std::string path);

    // Nothing when no position was kept yet; a damaged file is told of.
    std::optional<LogPosition> load() const;
    // A failure is told of once, not every minute.
    void save(const LogPosition& position);

private:
    std::string write_atomically(const std::string& text) const;

    std::string m_path;
    std::string m_folder;  // of m_path
    std::string m_lastError;
};

#endif
