#include "system/startup_paths.h"
#include "system/tests/xdg_sandbox.h"
#include "system/u_CreateLogger.h"
#include "system/u_LogAndSentry.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScopedUmask;
namespace fs = std::filesystem;

constexpr unsigned long long maxSize = 4 * 1024 * 1024;

// The logger writes on its worker thread; wait (bounded) until the text reaches the file.
bool waitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::wstring wide(const std::string& path) {
    return QString::fromStdString(path).toStdWString();
}

// The file a logger's first sink writes to, or empty when it is not a rotating file sink.
std::string fileOf(const spdlog::logger& logger) {
    if (logger.sinks().empty()) {
        return {};
    }
    auto file = std::dynamic_pointer_cast<spdlog::sinks::rotating_file_sink_mt>(logger.sinks()[0]);
    return file ? file->filename() : std::string();
}

// Every test runs with a default logger that records "<level>|<message>" lines, and gets the
// previous default back afterwards.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override {
        previousDefault = spdlog::default_logger();
        recorder = std::make_shared<spdlog::logger>(
            "recorder", std::make_shared<spdlog::sinks::ostream_sink_mt>(recorded));
        recorder->set_pattern("%l|%v");
        recorder->set_level(spdlog::level::trace);
        spdlog::set_default_logger(recorder);
    }

    void TearDown() override {
        spdlog::set_default_logger(previousDefault);
        utils::setAllLoggersWriteToStdout(false);
    }

    std::string at(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    std::shared_ptr<spdlog::logger> create(const std::string& name, const std::string& path,
                                           unsigned long long size = maxSize,
                                           unsigned long long files = 3, bool toStdout = false) {
        auto logger = utils::createFileLogger(name, wide(path), size, files, toStdout);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        return logger;
    }

    QTemporaryDir dir;
    std::ostringstream recorded;
    std::shared_ptr<spdlog::logger> recorder;
    std::shared_ptr<spdlog::logger> previousDefault;
};

TEST_F(LoggerTest, WritesThroughItsQueueAndIsRegistered) {
    const std::string path = at("a.log");
    auto logger = create("loggerWrites", path);

    EXPECT_EQ(logger->name(), "loggerWrites");
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::async_logger>(logger), nullptr);
    EXPECT_EQ(spdlog::get("loggerWrites"), logger);
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_EQ(fileOf(*logger), path);

    logger->info("hello {} {}", "world", 42);
    EXPECT_TRUE(waitForText(path, "hello world 42"));
    EXPECT_EQ(recorded.str(), "");
    spdlog::drop("loggerWrites");
}

TEST_F(LoggerTest, SharedFolderAndFileGetTheirModesOnTheFirstRun) {
    const ScopedUmask umask(077);
    testing_support::XdgSandbox sandbox;
    initQbdRemoteProxyPaths();
    const std::string path = qbdRemoteProxyControllerLogsPath;
    ASSERT_EQ(path.rfind(sandbox.machine(), 0), 0u) << path;
    ASSERT_FALSE(fs::exists(fs::path(path).parent_path()));

    auto logger = create("controllerFirstRun", path);

    EXPECT_EQ(fileOf(*logger), path);
    EXPECT_EQ(modeOf(path), 0644);
    EXPECT_EQ(modeOf(fs::path(path).parent_path().string()), 0755);
    EXPECT_EQ(modeOf(fs::path(path).parent_path().parent_path().string()), 0755);
    spdlog::drop("controllerFirstRun");
}

TEST_F(LoggerTest, AppendsToTheFileOfAnEarlierRun) {
    const std::string path = at("appended.log");
    std::ofstream(path) << "earlier run\n";

    auto logger = create("loggerAppends", path);
    logger->info("this run");
    ASSERT_TRUE(waitForText(path, "this run"));
    EXPECT_EQ(readFile(path).rfind("earlier run\n", 0), 0u);
    spdlog::drop("loggerAppends");
}

TEST_F(LoggerTest, RotatesAtItsSizeAndKeepsItsNumberOfFilesAllWithTheSharedMode) {
    const ScopedUmask umask(077);
    const std::string path = at("rot.log");
    auto logger = create("loggerRotates", path, 1000, 2);
    logger->set_pattern("%v");
    const std::string line(99, 'x');
    for (int i = 0; i < 100; ++i) {
        logger->info(line);
    }
    logger->info("last line");
    ASSERT_TRUE(waitForText(path, "last line"));

    for (const char* name : {"rot.log", "rot.1.log", "rot.2.log"}) {
        ASSERT_TRUE(fs::exists(at(name))) << name;
        EXPECT_LE(fs::file_size(at(name)), 1000u) << name;
        EXPECT_GT(fs::file_size(at(name)), 0u) << name;
        EXPECT_EQ(modeOf(at(name)), 0644) << name;
    }
    EXPECT_FALSE(fs::exists(at("rot.3.log")));
    spdlog::drop("loggerRotates");
}

TEST_F(LoggerTest, StandardOutputSinkOnRequestOrForEveryLogger) {
    auto onRequest = create("loggerStdout", at("s1.log"), maxSize, 3, true);
    ASSERT_EQ(onRequest->sinks().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_mt>(onRequest->sinks()[1]),
              nullptr);

    EXPECT_FALSE(utils::shouldAllLoggersWriteToStdout());
    utils::setAllLoggersWriteToStdout(true);
    EXPECT_TRUE(utils::shouldAllLoggersWriteToStdout());
    auto forEvery = create("loggerStdoutFlag", at("s2.log"));
    EXPECT_EQ(forEvery->sinks().size(), 2u);

    utils::setAllLoggersWriteToStdout(false);
    auto without = create("loggerNoStdout", at("s3.log"));
    EXPECT_EQ(without->sinks().size(), 1u);
    for (const char* name : {"loggerStdout", "loggerStdoutFlag", "loggerNoStdout"}) {
        spdlog::drop(name);
    }
}

TEST_F(LoggerTest, FallsBackBesideAFileThatCannotBeOpened) {
    struct Case {
        std::string blocked;  // a folder where the log file should be
        std::string fallback; // relative to the temporary folder
    };
    const Case cases[] = {
        {"c.log", "c_fallback.log"},
        {"two.dots.log", "two.dots_fallback.log"},
        // No dot: the whole path, "_fallback" and a final dot.
        {"noext", "noext_fallback."},
        // The only dot in a folder name.
        {"dir.d/name", "dir_fallback.d/name"},
    };
    // The expected names assume the only dots are those of the cases.
    ASSERT_EQ(dir.path().indexOf('.'), -1) << dir.path().toStdString();
    for (const Case& c : cases) {
        recorded.str("");
        fs::create_directories(at(c.blocked));
        auto logger = create("loggerFallback", at(c.blocked));

        EXPECT_EQ(fileOf(*logger), at(c.fallback)) << c.blocked;
        EXPECT_EQ(spdlog::get("loggerFallback"), logger);
        logger->info("into the fallback");
        EXPECT_TRUE(waitForText(at(c.fallback), "into the fallback")) << c.fallback;
        EXPECT_EQ(recorded.str().rfind("warning|Failed to open/create logfile '" + at(c.blocked) +
                                           "' for logger 'loggerFallback' with exception: '",
                                       0),
                  0u)
            << recorded.str();
        EXPECT_NE(recorded.str().find("'. fallback file will be used instead.\n"),
                  std::string::npos)
            << recorded.str();
    }
    spdlog::drop("loggerFallback");
}

TEST_F(LoggerTest, GivesTheNullLoggerWhenTheFallbackFailsToo) {
    fs::create_directories(at("d.log"));
    fs::create_directories(at("d_fallback.log"));

    auto logger = utils::createFileLogger("loggerNull", wide(at("d.log")), maxSize, 3, true);

    EXPECT_EQ(logger, utils::getNullLogger());
    EXPECT_EQ(logger->sinks().size(), 1u);
    const std::string log = recorded.str();
    EXPECT_EQ(log.rfind("warning|Failed to open/create logfile '" + at("d.log") + "'", 0), 0u)
        << log;
    const std::string error = "\nerror|Failed to open/create fallback logfile '" +
                              at("d_fallback.log") + "' for logger 'loggerNull' with exception: '";
    ASSERT_NE(log.find(error), std::string::npos) << log;
    EXPECT_NE(log.find("'. null logger will be created instead\n", log.find(error)),
              std::string::npos)
        << log;
    EXPECT_EQ(spdlog::get("loggerNull"), nullptr);
}

TEST_F(LoggerTest, CreatingTwiceReplacesTheEarlierLogger) {
    const std::string path = at("twice.log");
    auto first = create("loggerTwice", path);
    spdlog::set_default_logger(first);

    auto second = create("loggerTwice", path);

    EXPECT_NE(second, first);
    EXPECT_EQ(fileOf(*second), path);
    EXPECT_FALSE(fs::exists(at("twice_fallback.log")));
    EXPECT_EQ(spdlog::get("loggerTwice"), second);
    EXPECT_EQ(spdlog::default_logger(), second);
    EXPECT_EQ(recorded.str(), "");

    second->info("from the second");
    EXPECT_TRUE(waitForText(path, "from the second"));
    spdlog::drop("loggerTwice");
}

TEST_F(LoggerTest, NullLoggerIsOneRegisteredDiscardingLogger) {
    const auto logger = utils::getNullLogger();
    EXPECT_EQ(utils::getNullLogger(), logger);
    EXPECT_EQ(logger->name(), "nullLogger");
    EXPECT_EQ(spdlog::get("nullLogger"), logger);
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::null_sink_st>(logger->sinks()[0]), nullptr);
    logger->error("discarded");

    // Only a logger without any sink counts as null.
    EXPECT_FALSE(utils::isNullLogger(*logger));
    const spdlog::logger noSinks("noSinks", spdlog::sinks_init_list{});
    EXPECT_TRUE(utils::isNullLogger(noSinks));
}

TEST_F(LoggerTest, LogAndSentryLogsTheMessageAsItIs) {
    utils::logAndSentry(std::string_view("narrow {} {:d}"));
    utils::logAndSentry(std::runtime_error("exception {}"));
    utils::logAndSentry(std::wstring_view(L"wide \u00e9 {}"));
    EXPECT_EQ(recorded.str(), "error|narrow {} {:d}\nerror|exception {}\nerror|wide \xC3\xA9 {}\n");
}

TEST_F(LoggerTest, LogAndSentryWithSettingsUsesTheirLoggerAndLevel) {
    std::ostringstream other;
    spdlog::logger target("target", std::make_shared<spdlog::sinks::ostream_sink_mt>(other));
    target.set_pattern("%l|%v");
    target.set_level(spdlog::level::warn);

    utils::logAndSentry({&target, spdlog::level::critical}, std::string_view("a {}"));
    utils::logAndSentry({&target, spdlog::level::warn}, std::logic_error("b"));
    utils::logAndSentry({&target, spdlog::level::info}, std::wstring_view(L"below the level"));
    EXPECT_EQ(other.str(), "critical|a {}\nwarning|b\n");
    EXPECT_EQ(recorded.str(), "");

    // Below the level, a message still reaches a backtrace that the logger keeps.
    target.enable_backtrace(4);
    utils::logAndSentry({&target, spdlog::level::debug}, std::wstring_view(L"kept {}"));
    EXPECT_EQ(other.str(), "critical|a {}\nwarning|b\n");
    target.dump_backtrace();
    EXPECT_NE(other.str().find("debug|kept {}\n"), std::string::npos) << other.str();
}

} // namespace
