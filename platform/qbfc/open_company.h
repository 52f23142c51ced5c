#pragma once
// The company open in a session, with its lookups.

#include "platform/qbfc/company.h"

namespace qbfc {

class OpenCompany {
public:
    explicit OpenCompany(Company company) : company_(std::move(company)), index_(company_) {}
    OpenCompany(const OpenCompany&) = delete;
    OpenCompany& operator=(const OpenCompany&) = delete;

    const Company& company() const noexcept { return company_; }
    const CompanyIndex& index() const noexcept { return index_; }

private:
    Company company_;
    CompanyIndex index_; // refers to company_
};

} // namespace qbfc
