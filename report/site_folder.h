// The folder the site is written to. Every file goes in whole: written
// beside its place under a temporary name and renamed over it, so a web
// server serves the old page or the new one, never half of one.
#ifndef SORAMI_REPORT_SITE_FOLDER_H
#define SORAMI_REPORT_SITE_FOLDER_H

#include <string>

class SiteFolder {
public:
    explicit SiteFolder(std::string path);
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // Makes the folder if need be; false, with error() set, when that fails.
    bool open();
    const std::string& path() const;
    // Removes what an interrupted run left: files staged and never put in place.
    void clear_leftovers();
    const std::string& error() const;

    bool publish(const std::string& name, const std::string& text);
    // The content of a file elsewhere, published under name.
    bool publish_copy(const std::string& name, const std::string& from);
    bool exists(const std::string& name) const;
    void remove(const std::string& name);
    // The whole file, or empty when it cannot be read.
    std::string read(const std::string& name) const;

private:
    bool fail(std::string reason);
    std::string file(const std::string& name) const;

    std::string m_path;
    std::string m_error;
};

#endif
