// The station's name as its window, its charts and its pages show it.
#ifndef SORAMI_STATION_TITLE_H
#define SORAMI_STATION_TITLE_H

namespace station {

inline constexpr char kTitle[] = "気象データの観測";

} // namespace station

#endif
