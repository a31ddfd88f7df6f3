#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Names the rows of a table of cases by their `name` member.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return std::string(row.param.name);
    }
};

}  // namespace testsupport
