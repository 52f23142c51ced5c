#include "platform/qbfc/answer_elements.h"

#include "platform/qbfc/request_settings.h"

namespace qbfc {

void addText(Node& parent, const char* name, const std::optional<std::wstring>& text) {
    if (text) {
        parent.add(name, *text);
    }
}

void addFlag(Node& parent, const char* name, std::optional<bool> flag) {
    if (flag) {
        parent.add(name, *flag);
    }
}

void addRef(Node& parent, const char* name, const std::wstring& listId,
            const std::wstring& fullName) {
    Node& ref = parent.add(name);
    ref.add("ListID", listId);
    ref.add("FullName", fullName);
}

ResponseData listAnswer(NodeRef list, const Node& request) {
    ResponseData answer;
    answer.retCount = static_cast<long>(list->size());
    if (enumSetting(request, "metaData", noMetaData) == metaDataOnly) {
        return answer;
    }
    if (list->size() == 0) {
        answer.status = noMatchStatus();
        return answer;
    }
    answer.detail = std::move(list);
    return answer;
}

ResponseData sitesNotInUse() {
    ResponseData answer;
    answer.status = errorStatus(statusFeatureNotEnabled,
                                L"Inventory sites are not turned on in this company file.");
    return answer;
}

} // namespace qbfc
