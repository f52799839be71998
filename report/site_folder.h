// The folder the site is written to. Every file goes in whole: written
// beside its place under a temporary name and renamed over it, so a web
// server serves the old page or the new one, never half of one. A lock
// keeps two runs from writing at once.
#ifndef SORAMI_REPORT_SITE_FOLDER_H
#define SORAMI_REPORT_SITE_FOLDER_H

#include <string>

class SiteFolder {
public:
    explicit SiteFolder(std::string path);
    ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

    // Makes the folder if need be and waits for the lock; false, with
    // error() set, when either fails.
    bool open();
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
    int m_nLock = -1;
};

#endif
