/*
 * Fills answer nodes from company values and builds two whole ResponseData answers. The text and
 * flag helpers add an element only when their optional holds a value, while addRef always writes
 * both ListID and FullName. addCustomFields filters fields by owner id. listAnswer fixes the count
 * before it decides whether the list itself goes into the answer.
 */
#include "platform/qbfc/answer_elements.h"

#include "platform/qbfc/request_settings.h"

#include <algorithm>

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

void addCustomFields(Node& object, const std::vector<CustomField>& fields,
                     const std::vector<std::wstring>& owners) {
    Node* list = nullptr;
    for (const CustomField& field : fields) {
        if (std::ranges::find(owners, field.ownerId) == owners.end()) {
            continue;
        }
        // The DataExtRetList is created at the first matching field, so an object with no field of
        // the requested owners gets no empty list element.
        if (!list) {
            list = &object.add("DataExtRetList");
        }
        Node& entry = list->add("DataExtRet");
        entry.add("OwnerID", field.ownerId);
        entry.add("DataExtName", field.name);
        entry.add("DataExtValue", field.value);
    }
}

ResponseData listAnswer(NodeRef list, const Node& request) {
    ResponseData answer;
    answer.retCount = static_cast<long>(list->size());
    // A metadata-only request gets just retCount, even when it is 0, so it never receives the
    // no-match status.
    if (enumSetting(request, "metaData", noMetaData) == metaDataOnly) {
        return answer;
    }
    // A data query that found nothing reports noMatchStatus and leaves detail unset.
    if (list->size() == 0) {
        answer.status = noMatchStatus();
        return answer;
    }
    // The list is moved only here, after its size has already been read into retCount.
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
