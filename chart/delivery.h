// Puts finished pictures in place: each is first written whole to a
// temporary file beside its destination, and only then are all of them
// renamed into place. An old picture stays until a whole new one replaces it,
// and of several pictures either all are delivered or none.
#ifndef SORAMI_CHART_DELIVERY_H
#define SORAMI_CHART_DELIVERY_H

#include <string>
#include <vector>

#include "staged_file.h"

class Delivery {
public:
    // `kept` (the day file) is never written over.
    explicit Delivery(std::string kept);

    // Writes bytes to a temporary file beside `to`; false, with error() set,
    // when that fails or `to` is the kept file.
    bool stage(const std::string& bytes, const std::string& to);
    // Renames everything staged into place.
    bool deliver();
    const std::string& error() const;

private:
    struct Staged {
        wholefile::StagedFile file;
        std::string to;
    };
    bool fail(const std::string& to);

    std::string m_kept;
    std::vector<Staged> m_staged;
    std::string m_error;
};

#endif
