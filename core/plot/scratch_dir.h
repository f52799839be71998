// A private temporary directory, removed with everything in it at the end.
#ifndef SORAMI_PLOT_SCRATCH_DIR_H
#define SORAMI_PLOT_SCRATCH_DIR_H

#include <string>

namespace plot {

class ScratchDir {
public:
    // Made in $TMPDIR, or /tmp, named after the program; error() is set
    // when that fails.
    explicit ScratchDir(const char* program);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const;
    const std::string& error() const;
    std::string file(const char* name) const;
    // False, with error() set, when the file cannot be written whole.
    bool write(const char* name, const std::string& text);
    // Empty when the file cannot be read.
    std::string read(const char* name) const;

private:
    std::string m_path;
    std::string m_error;
};

} // namespace plot

#endif
