#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

// Names the rows of a table of cases by their `name` member.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return std::string(row.param.name);
    }
};

// Shows a row of a table of cases in test output by its `name`. gtest finds a PrintTo by
// argument-dependent lookup, so a test file names it in the namespace of its case structs:
//     using testsupport::PrintTo;
template <class Case>
requires requires(const Case& c, std::ostream& os) {
    os << c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace testsupport
