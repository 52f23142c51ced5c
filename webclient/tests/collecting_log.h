#pragma once
// Collects what is logged, with each line's level, on a logger of its own or, while it lives,
// on the default logger.

#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <utility>
#include <vector>

namespace webtest {

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

class CollectingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.push_back({msg.level, std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

private:
    std::vector<LogLine> lines_;
};

class CollectingLog {
public:
    // replaceDefault: the collecting logger is the default logger until this is destroyed.
    explicit CollectingLog(bool replaceDefault = false)
        : sink_(std::make_shared<CollectingSink>()),
          logger_(std::make_shared<spdlog::logger>("collecting", sink_)) {
        logger_->set_level(spdlog::level::trace);
        if (replaceDefault) {
            previous_ = spdlog::default_logger();
            spdlog::set_default_logger(logger_);
        }
    }
    ~CollectingLog() {
        if (previous_) {
            spdlog::set_default_logger(previous_);
        }
    }
    CollectingLog(const CollectingLog&) = delete;
    CollectingLog& operator=(const CollectingLog&) = delete;

    spdlog::logger& logger() { return *logger_; }
    std::vector<LogLine> lines() { return sink_->lines(); }
    // The texts of the lines at the level, in order.
    std::vector<std::string> at(spdlog::level::level_enum level) {
        std::vector<std::string> texts;
        for (LogLine& line : lines()) {
            if (line.level == level) {
                texts.push_back(std::move(line.text));
            }
        }
        return texts;
    }

private:
    std::shared_ptr<CollectingSink> sink_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace webtest
