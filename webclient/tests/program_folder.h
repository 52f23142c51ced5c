#pragma once
// A program folder made for a test: path::programPath points into a temporary folder while the
// object lives (requests read the certificate files they trust from there), then returns to
// what it was.

#include "system/startup_paths.h"

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

namespace webtest {

class ProgramFolder {
public:
    ProgramFolder() : saved_(path::programPath) {
        path::programPath = folder_.path().toStdWString() + L"/";
    }
    ~ProgramFolder() { path::programPath = saved_; }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::filesystem::path pathOf(const std::string& name) const {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }
    // Creates or replaces the file.
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(pathOf(name), std::ios::binary) << content;
    }

private:
    QTemporaryDir folder_;
    std::wstring saved_;
};

} // namespace webtest
