#pragma once
// Test helpers: the generic configuration locations redirected into a temporary folder, the
// umask set for a scope, and a file's permission bits.

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace testing_support {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name);
        }
        qputenv(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// XDG_CONFIG_HOME -> <tmp>/home, XDG_CONFIG_DIRS -> <tmp>/machine: the shared folder lies in
// <tmp>/machine.
class XdgSandbox {
public:
    XdgSandbox()
        : home_("XDG_CONFIG_HOME", QFile::encodeName(root_.filePath("home"))),
          dirs_("XDG_CONFIG_DIRS", QFile::encodeName(root_.filePath("machine"))) {
        EXPECT_TRUE(root_.isValid());
    }

    std::string root() const { return root_.path().toStdString(); }
    std::string machine() const { return root() + "/machine"; }

private:
    QTemporaryDir root_;
    ScopedEnv home_;
    ScopedEnv dirs_;
};

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Permission bits, or -1 when there is nothing at the path.
inline int modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace testing_support
