// What the two stand-in daemons do with one deletion request: under the file
// lock the command also takes, drop the records that carry the deletion
// marks, write the rest back, and remove the file once nothing is left. A
// request that finds nothing marked (a command's rerun may send one) changes
// nothing.
#pragma once
#include <string>

namespace standin {

enum class serve_result {
    file_absent,  // the project has no such file: nothing to do
    kept,         // records without marks remain; the file was rewritten
    unmarked,     // nothing was marked: the file was left exactly as it was
    removed,      // nothing remained; the file was removed
    failed,       // the file could not be opened, read, written or removed
};

// Group daemon: "<db>/<name>.grp" (Windows "<db>\\<name>.grz"), dropping the groups whose save_mode
// has both operation and delete (0x81).
serve_result serve_group_request(const std::string& db_dir, const std::string& name);

// Job net daemon: "<db>/<name>.dbx" (Windows "<db>\\<name>.dbz"), dropping the job nets whose
// save_flag has both net_control and net_delete. The job nets that stay keep their jobs.
serve_result serve_net_request(const std::string& db_dir, const std::string& name);

// Readable name of a result, for the request log.
const char* serve_result_name(serve_result r);

}  // namespace standin
