// File ownership and access rights of the Windows build (see orva_nt_chown.h).
//
// The access entry is set first and the owner second, each by its own call:
// giving a file away takes a right that changing its access list does not, so
// the owner may fail alone. The user's entry then stays in place (the user
// can use the file, it is only not theirs) and the caller learns it from
// NT_CHOWN_NO_OWNER.
#include "windows/orva_nt_chown.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// Account lookups fill buffers of this size for the SID and the domain.
constexpr DWORD kLookupBuffer = 1024;
// The first read of a file's security tries the smallest descriptor
// (SECURITY_DESCRIPTOR_MIN_LENGTH) and asks for more when the system says so.
constexpr DWORD kFirstDescriptorRead = 20;
// An access-allowed entry is its header and mask followed by the SID.
constexpr DWORD kAceHeaderAndMask = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
constexpr DWORD kAclHeader = sizeof(ACL);
static_assert(kAceHeaderAndMask == 8 && kAclHeader == 8);

// A zero-filled LocalAlloc buffer released when it goes out of scope.
class LocalBuffer {
public:
    explicit LocalBuffer(SIZE_T size) : p_(LocalAlloc(LPTR, size)) {}
    explicit LocalBuffer(void* adopted) : p_(adopted) {}
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    ~LocalBuffer() {
        if (p_ != nullptr) LocalFree(p_);
    }
    void* get() const { return p_; }
    void* release() {
        void* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    HLOCAL p_;
};

DWORD access_mask(int access_kind) {
    switch (access_kind) {
        case 0: return NT_MASK_ALL;
        case 1: return NT_MASK_READ_EXECUTE;
        default: return NT_MASK_READ_WRITE_EXECUTE;
    }
}

}  // namespace

int NT_volume_kind(const char* path) {
    if (path == nullptr) return NT_VOLUME_UNKNOWN;
    // The drive of the path is its letter and colon, as the runtime's path
    // splitting gives it.
    std::string root;
    if (path[0] != '\0' && path[1] == ':') {
        root = {path[0], ':', '\\'};
    } else {
        // No drive (a relative path, or a network path): the drive of the
        // current directory, the text before its first separator.
        DWORD size = GetCurrentDirectoryA(0, nullptr);
        if (size == 0) return NT_VOLUME_UNKNOWN;
        std::string current(size, '\0');
        DWORD len = GetCurrentDirectoryA(size, current.data());
        if (len == 0 || len >= size) return NT_VOLUME_UNKNOWN;
        current.resize(len);
        root = current.substr(0, current.find('\\')) + "\\";
    }
    char fs_name[50] = {};
    if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs_name,
                               sizeof fs_name)) {
        return NT_VOLUME_UNKNOWN;
    }
    if (std::strcmp(fs_name, "FAT") == 0) return NT_VOLUME_FAT;
    if (std::strcmp(fs_name, "NTFS") == 0) return NT_VOLUME_NTFS;
    return NT_VOLUME_OTHER;
}

PACL NT_chown_build_dacl(PSECURITY_DESCRIPTOR old_sd, PSID sid, DWORD mask, BOOL* present,
                         BOOL* defaulted) {
    if (old_sd == nullptr || sid == nullptr || present == nullptr || defaulted == nullptr) {
        return nullptr;
    }
    PACL old_acl = nullptr;
    if (!GetSecurityDescriptorDacl(old_sd, present, &old_acl, defaulted)) return nullptr;
    const DWORD sid_length = GetLengthSid(sid);
    // A list that is present but null allows everyone everything, as a
    // descriptor without a list does; both get a list of the user's entry
    // alone (a null list has no entries to check or keep).
    DWORD acl_size = 0;
    ACL_SIZE_INFORMATION old_info = {};
    if (*present && old_acl != nullptr) {
        if (!IsValidAcl(old_acl) ||
            !GetAclInformation(old_acl, &old_info, sizeof old_info, AclSizeInformation)) {
            return nullptr;
        }
        acl_size = old_info.AclBytesInUse + kAceHeaderAndMask + sid_length;
    } else {
        old_acl = nullptr;
        *present = TRUE;
        *defaulted = FALSE;
        acl_size = kAclHeader + kAceHeaderAndMask + sid_length;
    }

    LocalBuffer acl_buffer(static_cast<SIZE_T>(acl_size));
    auto* new_acl = static_cast<PACL>(acl_buffer.get());
    if (new_acl == nullptr || !InitializeAcl(new_acl, acl_size, ACL_REVISION)) return nullptr;
    // Every entry keeps its place; the user's access-allowed entries get the
    // new mask, so that a second call never gives the user a second entry.
    // The old descriptor is left as it is: the entry is changed on its copy.
    bool user_found = false;
    for (DWORD i = 0; old_acl != nullptr && i < old_info.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(old_acl, i, &ace)) return nullptr;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (!AddAce(new_acl, ACL_REVISION, i, ace, header->AceSize)) return nullptr;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        void* copy = nullptr;
        if (!GetAce(new_acl, i, &copy)) return nullptr;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(copy);
        if (EqualSid(&allowed->SidStart, sid)) {
            allowed->Mask = mask;
            user_found = true;
        }
    }
    if (!user_found && !AddAccessAllowedAce(new_acl, ACL_REVISION, mask, sid)) return nullptr;

    ACL_REVISION_INFORMATION revision = {ACL_REVISION};
    if (!IsValidAcl(new_acl) ||
        !SetAclInformation(new_acl, &revision, sizeof revision, AclRevisionInformation) ||
        !IsValidAcl(new_acl)) {
        return nullptr;
    }
    return static_cast<PACL>(acl_buffer.release());
}

int NT_chown(const char* path, const char* user_name, int access_kind) {
    if (path == nullptr || user_name == nullptr) return NT_CHOWN_FAILED;
    // Other file systems keep no access lists: nothing to do.
    if (NT_volume_kind(path) != NT_VOLUME_NTFS) return NT_CHOWN_DONE;

    alignas(8) BYTE sid_buffer[kLookupBuffer] = {};
    DWORD sid_size = sizeof sid_buffer;
    char domain[kLookupBuffer] = {};
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, user_name, sid_buffer, &sid_size, domain, &domain_size,
                            &use)) {
        return NT_CHOWN_FAILED;
    }
    PSID sid = sid_buffer;
    const DWORD mask = access_mask(access_kind);

    // The file's descriptor with its access list.
    alignas(8) BYTE first_read[kFirstDescriptorRead] = {};
    DWORD needed = 0;
    PSECURITY_DESCRIPTOR old_sd = first_read;
    std::optional<LocalBuffer> grown;
    if (!GetFileSecurityA(path, DACL_SECURITY_INFORMATION, first_read, sizeof first_read,
                          &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return NT_CHOWN_FAILED;
        grown.emplace(needed);
        if (grown->get() == nullptr) return NT_CHOWN_FAILED;
        old_sd = grown->get();
        if (!GetFileSecurityA(path, DACL_SECURITY_INFORMATION, old_sd, needed, &needed)) {
            return NT_CHOWN_FAILED;
        }
    }

    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    LocalBuffer new_acl_buffer(NT_chown_build_dacl(old_sd, sid, mask, &present, &defaulted));
    auto* new_acl = static_cast<PACL>(new_acl_buffer.get());
    if (new_acl == nullptr) return NT_CHOWN_FAILED;

    SECURITY_DESCRIPTOR dacl_sd;
    if (!InitializeSecurityDescriptor(&dacl_sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&dacl_sd, present, new_acl, defaulted) ||
        !IsValidSecurityDescriptor(&dacl_sd)) {
        return NT_CHOWN_FAILED;
    }
    if (!SetFileSecurityA(path, DACL_SECURITY_INFORMATION, &dacl_sd)) return NT_CHOWN_FAILED;

    SECURITY_DESCRIPTOR owner_sd;
    if (!InitializeSecurityDescriptor(&owner_sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&owner_sd, sid, FALSE) ||
        !SetFileSecurityA(path, OWNER_SECURITY_INFORMATION, &owner_sd)) {
        return NT_CHOWN_NO_OWNER;
    }
    return NT_CHOWN_DONE;
}
