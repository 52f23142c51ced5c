#pragma once
// Project identifiers: short texts compared, hashed and copied often, so each distinct text is
// stored once per process and an identifier only refers to its shared copy.

#include <boost/flyweight.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

class ProjectId {
public:
    // The empty text.
    ProjectId() = default;
    explicit ProjectId(std::string text);

    // A fresh random UUID in braces.
    static ProjectId newId();

    // Valid while this identifier lives.
    std::string_view value() const noexcept { return text_.get(); }

    // One comparison of the shared entries: equal texts share one entry.
    friend bool operator==(const ProjectId& a, const ProjectId& b) noexcept {
        return a.text_ == b.text_;
    }
    // Byte-wise order of the texts; a proper prefix comes first.
    friend bool operator<(const ProjectId& a, const ProjectId& b) noexcept {
        return a.value() < b.value();
    }

private:
    boost::flyweights::flyweight<std::string> text_;
};

template <>
struct std::hash<ProjectId> {
    // The hash of a std::string with the same text.
    std::size_t operator()(const ProjectId& id) const noexcept {
        return std::hash<std::string_view>{}(id.value());
    }
};

void to_json(nlohmann::json& j, const ProjectId& id);
// A JSON string; anything else throws nlohmann-json's type error and leaves the target as it was.
void from_json(const nlohmann::json& j, ProjectId& id);

// Holds a project identifier that may be set freely until it is finalised, and is read-only
// from then on. One thread at a time.
class ProjectIdStorage {
public:
    class State {
    public:
        virtual ProjectId get() const = 0;
        virtual void set(ProjectId id) = 0;
        virtual ~State() = default;
    };

    // Settable any number of times, the empty identifier included.
    class LazyInitializedState : public State {
    public:
        ProjectId get() const override { return id_; }
        void set(ProjectId id) override { id_ = std::move(id); }

    private:
        ProjectId id_;
    };

    // Refuses every set with "Cannot set value on immutable object".
    class ImmutableObjectState : public State {
    public:
        explicit ImmutableObjectState(ProjectId id) : id_(std::move(id)) {}
        ProjectId get() const override { return id_; }
        void set(ProjectId id) override;

    private:
        ProjectId id_;
    };

    ProjectIdStorage();

    void set(ProjectId id) { state_->set(std::move(id)); }
    ProjectId get() const { return state_->get(); }
    // Makes the storage read-only. Throws std::logic_error while the identifier is empty, and
    // then changes nothing; on a finalised storage it succeeds and changes nothing.
    void finalize();

private:
    std::unique_ptr<State> state_;
};
