// File ownership and access rights of the Windows build. The list that
// NT_chown builds is checked on descriptors made here with the system's own
// calls; the whole operation runs on files of the test's prefix, where wine
// keeps a file's access list as its Unix permission bits (the entries of
// SYSTEM, the file's owner and Everyone) and reads them back as such.
#include "windows/orva_nt_chown.h"

#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    int type;
    int flags;
    DWORD mask;
    std::string sid;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{type " << e.type << ", flags " << e.flags << ", mask 0x" << std::hex << e.mask
        << std::dec << ", " << e.sid << "}";
}

std::string sid_text(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string s = text;
    LocalFree(text);
    return s;
}

// The SID of an account, as a buffer.
std::vector<BYTE> account_sid(const char* name) {
    std::vector<BYTE> sid(1024);
    DWORD sid_size = sid.size();
    char domain[1024];
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, name, sid.data(), &sid_size, domain, &domain_size, &use)) {
        ADD_FAILURE() << "no account " << name << ": " << GetLastError();
        return {};
    }
    sid.resize(GetLengthSid(sid.data()));
    return sid;
}

std::vector<Entry> entries(PACL acl) {
    std::vector<Entry> out;
    ACL_SIZE_INFORMATION info{};
    if (acl == nullptr || !GetAclInformation(acl, &info, sizeof info, AclSizeInformation)) {
        return out;
    }
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);  // a denied entry has the same shape
        out.push_back({a->Header.AceType, a->Header.AceFlags, a->Mask, sid_text(&a->SidStart)});
    }
    return out;
}

// --- The list NT_chown builds ----------------------------------------------

// An absolute descriptor over a list of allowed and denied entries.
class Descriptor {
public:
    Descriptor() { InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION); }
    Descriptor& allow(const std::vector<BYTE>& sid, DWORD mask, BYTE flags = 0) {
        EXPECT_TRUE(AddAccessAllowedAceEx(acl(), ACL_REVISION, flags, mask, psid(sid)));
        return *this;
    }
    Descriptor& deny(const std::vector<BYTE>& sid, DWORD mask) {
        EXPECT_TRUE(AddAccessDeniedAce(acl(), ACL_REVISION, mask, psid(sid)));
        return *this;
    }
    // The list, present, with the defaulted indication given.
    PSECURITY_DESCRIPTOR with_list(BOOL defaulted = FALSE) {
        EXPECT_TRUE(SetSecurityDescriptorDacl(&sd_, TRUE, acl(), defaulted));
        return &sd_;
    }
    PSECURITY_DESCRIPTOR without_list() {
        EXPECT_TRUE(SetSecurityDescriptorDacl(&sd_, FALSE, nullptr, FALSE));
        return &sd_;
    }
    PSECURITY_DESCRIPTOR null_list() {
        EXPECT_TRUE(SetSecurityDescriptorDacl(&sd_, TRUE, nullptr, FALSE));
        return &sd_;
    }
    PACL acl() {
        if (!initialised_) {
            InitializeAcl(reinterpret_cast<PACL>(acl_), sizeof acl_, ACL_REVISION);
            initialised_ = true;
        }
        return reinterpret_cast<PACL>(acl_);
    }

private:
    static PSID psid(const std::vector<BYTE>& sid) { return const_cast<BYTE*>(sid.data()); }
    SECURITY_DESCRIPTOR sd_;
    alignas(8) BYTE acl_[1024] = {};
    bool initialised_ = false;
};

struct Built {
    std::vector<Entry> entries;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    bool ok = false;
};

Built build(PSECURITY_DESCRIPTOR sd, const std::vector<BYTE>& sid, DWORD mask) {
    Built b;
    b.present = 7;
    b.defaulted = 7;
    PACL acl =
        NT_chown_build_dacl(sd, const_cast<BYTE*>(sid.data()), mask, &b.present, &b.defaulted);
    if (acl == nullptr) return b;
    b.ok = IsValidAcl(acl) != 0;
    ACL_REVISION_INFORMATION rev{};
    EXPECT_TRUE(GetAclInformation(acl, &rev, sizeof rev, AclRevisionInformation));
    EXPECT_EQ(rev.AclRevision, static_cast<DWORD>(ACL_REVISION));
    b.entries = entries(acl);
    LocalFree(acl);
    return b;
}

class BuildDacl : public ::testing::Test {
protected:
    std::vector<BYTE> user = account_sid("Users");
    std::vector<BYTE> system = account_sid("SYSTEM");
    std::vector<BYTE> everyone = account_sid("Everyone");
    std::string u = sid_text(user.data()), s = sid_text(system.data()),
                e = sid_text(everyone.data());
};

TEST_F(BuildDacl, TheUsersEntryGetsTheMaskInItsPlace) {
    Descriptor d;
    d.allow(system, 0x1f01ff).allow(user, 0x1200a9, INHERITED_ACE).allow(everyone, 0x120089);
    Built b = build(d.with_list(TRUE), user, NT_MASK_READ_WRITE_EXECUTE);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.entries, (std::vector<Entry>{{0, 0, 0x1f01ff, s},
                                             {0, INHERITED_ACE, NT_MASK_READ_WRITE_EXECUTE, u},
                                             {0, 0, 0x120089, e}}));
    EXPECT_TRUE(b.present);
    EXPECT_TRUE(b.defaulted);
    // The caller's descriptor is not changed.
    EXPECT_EQ(entries(d.acl())[1].mask, 0x1200a9u);
}

TEST_F(BuildDacl, AUserWithoutAnAllowedEntryGetsOneAtTheEnd) {
    Descriptor d;
    // A denied entry of the user stays what it is and is no reason to skip
    // the allowed one.
    d.deny(user, FILE_WRITE_DATA).allow(system, 0x1f01ff);
    Built b = build(d.with_list(), user, NT_MASK_ALL);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.entries, (std::vector<Entry>{{ACCESS_DENIED_ACE_TYPE, 0, FILE_WRITE_DATA, u},
                                             {0, 0, 0x1f01ff, s},
                                             {0, 0, NT_MASK_ALL, u}}));
    EXPECT_TRUE(b.present);
    EXPECT_FALSE(b.defaulted);
}

TEST_F(BuildDacl, NoListOrANullListGivesTheUsersEntryAlone) {
    for (bool null_list : {false, true}) {
        Descriptor d;
        Built b = build(null_list ? d.null_list() : d.without_list(), user, NT_MASK_READ_EXECUTE);
        ASSERT_TRUE(b.ok) << null_list;
        EXPECT_EQ(b.entries, (std::vector<Entry>{{0, 0, NT_MASK_READ_EXECUTE, u}})) << null_list;
        EXPECT_TRUE(b.present);
        EXPECT_FALSE(b.defaulted);
    }
}

TEST_F(BuildDacl, AListThatIsNotValidIsRefused) {
    Descriptor d;
    d.allow(system, 0x1f01ff);
    d.acl()->AceCount = 3;  // claims entries it does not hold
    EXPECT_FALSE(build(d.with_list(), user, NT_MASK_ALL).ok);
    Built none = build(nullptr, user, NT_MASK_ALL);
    EXPECT_FALSE(none.ok);
}

// --- NT_chown on files ------------------------------------------------------

std::string current_user() {
    char name[256];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? name : "";
}

struct FileSecurity {
    std::vector<Entry> entries;
    std::string owner;
};

FileSecurity file_security(const std::string& path) {
    FileSecurity fs;
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, nullptr,
                     0, &needed);
    std::vector<BYTE> buf(needed + 1);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                          buf.data(), buf.size(), &needed)) {
        ADD_FAILURE() << "GetFileSecurityA " << path << ": " << GetLastError();
        return fs;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(buf.data(), &present, &acl, &defaulted));
    fs.entries = entries(present ? acl : nullptr);
    PSID owner = nullptr;
    BOOL owner_defaulted = FALSE;
    EXPECT_TRUE(GetSecurityDescriptorOwner(buf.data(), &owner, &owner_defaulted));
    if (owner != nullptr) fs.owner = sid_text(owner);
    return fs;
}

std::vector<std::string> sids(const std::vector<Entry>& es) {
    std::vector<std::string> out;
    for (const Entry& e : es) out.push_back(e.sid);
    return out;
}

class NtChown : public ::testing::Test {
protected:
    const std::string file = "C:\\Brenfold\\Corvex.JM\\JOBDB\\owned.grz";
    void SetUp() override {
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    // A drive letter that names no volume of this prefix.
    static std::string unmapped_drive() {
        DWORD drives = GetLogicalDrives();
        for (char d = 'Y'; d > 'D'; --d) {
            if ((drives & (1u << (d - 'A'))) == 0) return std::string(1, d) + ":";
        }
        return "";
    }
};

TEST_F(NtChown, VolumeKinds) {
    const std::string q = unmapped_drive();
    ASSERT_FALSE(q.empty());
    struct Case {
        std::string path;
        int kind;
    };
    // Wine reports NTFS for its drives, C: and Z: (the host's root) alike.
    const Case cases[] = {
        {file, NT_VOLUME_NTFS},
        {"Z:\\tmp", NT_VOLUME_NTFS},
        {"relative\\name.grz", NT_VOLUME_NTFS},  // the drive of the current directory
        {q + "\\x.grz", NT_VOLUME_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(NT_volume_kind(c.path.c_str()), c.kind) << c.path;
    EXPECT_EQ(NT_volume_kind(nullptr), NT_VOLUME_UNKNOWN);
}

TEST_F(NtChown, AVolumeThatIsNotNtfsIsLeftAlone) {
    // Done before the user is looked up: an unknown user is no failure there.
    EXPECT_EQ(NT_chown((unmapped_drive() + "\\x.grz").c_str(), "no_such_account_x", 0),
              NT_CHOWN_DONE);
}

TEST_F(NtChown, AnUnknownUserChangesNothing) {
    FileSecurity before = file_security(file);
    ASSERT_FALSE(before.entries.empty());
    EXPECT_EQ(NT_chown(file.c_str(), "no_such_account_x", 1), NT_CHOWN_FAILED);
    FileSecurity after = file_security(file);
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(NT_chown("C:\\no\\such\\file.grz", current_user().c_str(), 0), NT_CHOWN_FAILED);
}

// Wine keeps the user's and Everyone's entries as the owner's and the
// others' permission bits and reads each back as the rights those bits give:
// write access is what tells the masks of the access kinds apart.
TEST_F(NtChown, TheAccessKindsUpdateTheUsersEntryInPlace) {
    const std::string user = current_user();
    ASSERT_FALSE(user.empty());
    const std::string user_sid = sid_text(account_sid(user.c_str()).data());
    const std::string everyone_sid = sid_text(account_sid("Everyone").data());
    const FileSecurity start = file_security(file);
    ASSERT_EQ(start.owner, user_sid);

    auto mask_of = [](const FileSecurity& fs, const std::string& sid) {
        for (const Entry& e : fs.entries)
            if (e.sid == sid && e.type == ACCESS_ALLOWED_ACE_TYPE) return e.mask;
        return DWORD{0};
    };
    const DWORD full = mask_of(start, user_sid);
    ASSERT_NE(full & FILE_WRITE_DATA, 0u);

    struct Step {
        const char* account;
        int kind;
        bool writable;  // the kind's mask grants write access
    };
    const Step steps[] = {
        {user.c_str(), 1, false}, {user.c_str(), 0, true}, {user.c_str(), 1, false},
        {user.c_str(), 7, true},  {"Everyone", 1, false},  {"Everyone", 7, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.account) + " kind " + std::to_string(st.kind));
        ASSERT_EQ(NT_chown(file.c_str(), st.account, st.kind), NT_CHOWN_DONE);
        const FileSecurity now = file_security(file);
        // No entry added, none moved.
        EXPECT_EQ(sids(now.entries), sids(start.entries));
        const std::string sid = std::string(st.account) == user ? user_sid : everyone_sid;
        const DWORD mask = mask_of(now, sid);
        EXPECT_EQ((mask & FILE_WRITE_DATA) != 0, st.writable) << std::hex << mask;
        EXPECT_NE(mask & FILE_READ_DATA, 0u) << std::hex << mask;
        EXPECT_NE(mask & FILE_EXECUTE, 0u) << std::hex << mask;
    }
    // The user's entry as it was before, after its last full grant.
    EXPECT_EQ(mask_of(file_security(file), user_sid), full);
}

}  // namespace
