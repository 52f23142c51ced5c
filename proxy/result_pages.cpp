#include "proxy/result_pages.h"

#include "proxy/web_socket_frames.h"

#include <utility>

// A page's text is what frameText gives for {"data": [...], "entityType": kind}: the members in
// key order, each record as its own compact text.

void ResultPages::startPage() {
    text_.assign(R"({"data":[)");
    firstRecord_ = true;
}

void ResultPages::addRecord(const nlohmann::json& record) {
    if (!firstRecord_) {
        text_ += ',';
    }
    firstRecord_ = false;
    nlohmann::detail::serializer<nlohmann::json> writer(
        nlohmann::detail::output_adapter<char>(text_), ' ',
        nlohmann::json::error_handler_t::replace);
    writer.dump(record, false, false, 0);
}

void ResultPages::endPage(QbDesktopImportedEntities kind) {
    text_ += R"(],"entityType":)";
    text_ += frameText(std::string(impotredEntitiesName[kind]));
    text_ += '}';
    // A copy of exactly the text's size: the page is kept for the whole walk.
    pages_[static_cast<std::size_t>(kind)].push_back(FrameText{std::string(text_)});
}

std::deque<FrameText> ResultPages::release() {
    std::deque<FrameText> queue;
    for (auto& pages : pages_) {
        for (FrameText& page : pages) {
            queue.push_back(std::move(page));
        }
        std::vector<FrameText>().swap(pages);
    }
    queue.push_back({frameText({{"importFinished", true}})});
    std::string().swap(text_);
    return queue;
}
