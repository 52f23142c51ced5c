#pragma once
// The line lists of sales and purchase documents: entries that are a plain item line or an
// item group holding plain lines of its own. One walk, QbImporter::ItemsListIterator, flattens
// them for every kind; what differs between the kinds is the table below.

#include "proxy/qb_importer.h"

// PlainLine and Group: the entry's two elements; GroupLines: the group's line list.
template <class LineList, auto PlainLine, auto Group, auto GroupLines>
struct LineListShape {
    using Entry = typename LineList::EntryInterface;

    static auto plainLine(Entry& entry) { return (entry.*PlainLine)(); }
    static auto group(Entry& entry) { return (entry.*Group)(); }
    template <class GroupPtr>
    static auto groupLines(const GroupPtr& group) {
        return ((*group).*GroupLines)();
    }
};

template <class LineList>
struct LineListTraits;

template <>
struct LineListTraits<IORPurchaseOrderLineRetList>
    : LineListShape<IORPurchaseOrderLineRetList, &IORPurchaseOrderLineRet::GetPurchaseOrderLineRet,
                    &IORPurchaseOrderLineRet::GetPurchaseOrderLineGroupRet,
                    &IPurchaseOrderLineGroupRet::GetPurchaseOrderLineRetList> {};
template <>
struct LineListTraits<IORInvoiceLineRetList>
    : LineListShape<IORInvoiceLineRetList, &IORInvoiceLineRet::GetInvoiceLineRet,
                    &IORInvoiceLineRet::GetInvoiceLineGroupRet,
                    &IInvoiceLineGroupRet::GetInvoiceLineRetList> {};
template <>
struct LineListTraits<IORSalesReceiptLineRetList>
    : LineListShape<IORSalesReceiptLineRetList, &IORSalesReceiptLineRet::GetSalesReceiptLineRet,
                    &IORSalesReceiptLineRet::GetSalesReceiptLineGroupRet,
                    &ISalesReceiptLineGroupRet::GetSalesReceiptLineRetList> {};
template <>
struct LineListTraits<IORItemLineRetList>
    : LineListShape<IORItemLineRetList, &IORItemLineRet::GetItemLineRet,
                    &IORItemLineRet::GetItemGroupLineRet, &IItemGroupLineRet::GetItemLineRetList> {
};
template <>
struct LineListTraits<IORCreditMemoLineRetList>
    : LineListShape<IORCreditMemoLineRetList, &IORCreditMemoLineRet::GetCreditMemoLineRet,
                    &IORCreditMemoLineRet::GetCreditMemoLineGroupRet,
                    &ICreditMemoLineGroupRet::GetCreditMemoLineRetList> {};
template <>
struct LineListTraits<IORSalesOrderLineRetList>
    : LineListShape<IORSalesOrderLineRetList, &IORSalesOrderLineRet::GetSalesOrderLineRet,
                    &IORSalesOrderLineRet::GetSalesOrderLineGroupRet,
                    &ISalesOrderLineGroupRet::GetSalesOrderLineRetList> {};
template <>
struct LineListTraits<IOREstimateLineRetList>
    : LineListShape<IOREstimateLineRetList, &IOREstimateLineRet::GetEstimateLineRet,
                    &IOREstimateLineRet::GetEstimateLineGroupRet,
                    &IEstimateLineGroupRet::GetEstimateLineRetList> {};

template <class LineList>
auto QbImporter::getItem(const _com_ptr_t<LineList>& list, long index) {
    const auto entry = list->GetAt(index);
    return LineListTraits<LineList>::plainLine(*entry);
}

template <class LineList>
auto QbImporter::getGroupItemList(_com_ptr_t<LineList> list, int index) {
    const auto entry = list->GetAt(index);
    const auto group = LineListTraits<LineList>::group(*entry);
    using GroupList = decltype(LineListTraits<LineList>::groupLines(group));
    return group ? LineListTraits<LineList>::groupLines(group) : GroupList();
}

// Forward only; every pass fetches the entry (and a group's list) afresh, so nothing but the
// two indexes is held between calls.
template <class LineList, class Line>
class QbImporter::ItemsListIterator {
public:
    ItemsListIterator(_com_ptr_t<LineList> list, std::int32_t itemIndex, std::int32_t groupIndex,
                      QbImporter& importer)
        : list(std::move(list)), itemIndex(itemIndex), groupIndex(groupIndex), importer(&importer) {
    }

    // The next plain item line; null once none remains, and on every later call.
    _com_ptr_t<Line> nextItem() {
        for (;;) {
            if (itemIndex >= list->GetCount()) {
                return nullptr;
            }
            if (_com_ptr_t<Line> line = importer->getItem(list, itemIndex)) {
                ++itemIndex;
                return line;
            }
            const auto group = importer->getGroupItemList(list, static_cast<int>(itemIndex));
            if (!group || groupIndex >= group->GetCount()) {
                groupIndex = 0;
                ++itemIndex;
                continue;
            }
            if (_com_ptr_t<Line> line = group->GetAt(groupIndex++)) {
                return line;
            }
        }
    }

private:
    _com_ptr_t<LineList> list;
    std::int32_t itemIndex;
    std::int32_t groupIndex;
    QbImporter* importer;
};
