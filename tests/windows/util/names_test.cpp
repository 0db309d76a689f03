// The name checkers with the Windows build's lengths and lists: longer
// names, and group and job net names refused the characters a project name
// is refused.
#include <gtest/gtest.h>

#include <string>

#include "util/orva_strtype.h"

namespace {

TEST(NamesWindows, LengthsOfTheBuild) {
    const struct {
        const char* checker;
        int (*fn)(const char*);
        std::size_t max;
    } cases[] = {
        {"isusernamestr", isusernamestr, 20},
        {"isprojectnamestr", isprojectnamestr, 50},
        {"isgroupnamestr", isgroupnamestr, 50},
        {"isjobnetnamestr", isjobnetnamestr, 50},
        {"isgroupcommentstr", isgroupcommentstr, 100},
        {"isjobnetcommentstr", isjobnetcommentstr, 100},
        {"isjobnamestr", isjobnamestr, 300},
        // The others are as in the POSIX build.
        {"isexecpatternstr", isexecpatternstr, 24},
        {"isdefaulthoststr", isdefaulthoststr, 64},
        {"isqueuenamestr", isqueuenamestr, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(std::string(c.max, 'A').c_str()), 1) << c.checker;
        EXPECT_EQ(c.fn(std::string(c.max + 1, 'A').c_str()), 0) << c.checker;
        EXPECT_EQ(c.fn(""), 0) << c.checker;
    }
}

TEST(NamesWindows, GroupAndJobNetNamesRefuseTheProjectsCharacters) {
    for (const char* name :
         {"A:B", "A\\B", "A\"B", "A<B", "A>B", "A|B", "A/B", "A?B", "A*B", "A;B", "A,B"}) {
        EXPECT_EQ(isprojectnamestr(name), 0) << name;
        EXPECT_EQ(isgroupnamestr(name), 0) << name;
        EXPECT_EQ(isjobnetnamestr(name), 0) << name;
    }
    for (const char* name : {"ABC", "A-B_C", "A.B"}) {
        EXPECT_EQ(isgroupnamestr(name), 1) << name;
        EXPECT_EQ(isjobnetnamestr(name), 1) << name;
    }
    EXPECT_EQ(isjobnetnamestr(".AB"), 0);
    EXPECT_EQ(isprojectnamestr("AB."), 0);
}

}  // namespace
