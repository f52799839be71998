// Whether a picture that gnuplot made is whole: gnuplot exits 0 even when it
// could not write all of it (a full temporary folder).
#ifndef SORAMI_PLOT_PICTURE_CHECK_H
#define SORAMI_PLOT_PICTURE_CHECK_H

#include <string_view>

namespace plot {

// The signature, then whole chunks up to an IEND chunk at the very end.
bool is_whole_png(std::string_view bytes);
// An SVG document that ends with its closing tag.
bool is_whole_svg(std::string_view text);

} // namespace plot

#endif
