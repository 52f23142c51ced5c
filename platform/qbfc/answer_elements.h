#pragma once
// Building the elements of an answer from the company's values. An empty optional adds nothing,
// so the answer leaves that element out.

#include "platform/qbfc/custom_field.h"
#include "platform/qbfc/node.h"
#include "platform/qbfc/response_data.h"

#include <optional>
#include <string>
#include <vector>

namespace qbfc {

void addText(Node& parent, const char* name, const std::optional<std::wstring>& text);
void addFlag(Node& parent, const char* name, std::optional<bool> flag);
// A reference: ListID and FullName.
void addRef(Node& parent, const char* name, const std::wstring& listId,
            const std::wstring& fullName);
// DataExtRetList with the fields of the owner ids asked for; none when no field is of them.
void addCustomFields(Node& object, const std::vector<CustomField>& fields,
                     const std::vector<std::wstring>& owners);

// The answer of a list query with the objects of list: the count, and the objects unless the
// request asked for metadata only; code 1 without Detail for a data query that found nothing.
ResponseData listAnswer(NodeRef list, const Node& request);

// The answer of a query that needs inventory sites, in a company that does not use them.
ResponseData sitesNotInUse();

} // namespace qbfc
