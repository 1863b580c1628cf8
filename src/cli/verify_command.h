// `tarnvel verify BASE_URL`: what update clients receive from a web server. Fetches the
// version file and every manifest it lists, then every element's URL, and compares what
// is served with what the manifests say; writes nothing.
#pragma once

#include <optional>
#include <ostream>
#include <string>

struct VerifyOptions {
    // The URL of the folder that holds LuaGameVersion.ini and the manifests, as given.
    std::string baseUrl;
    // How many transfers run at once.
    unsigned jobs = 8;
    // Ask for the headers alone (HEAD) and compare lengths, not digests.
    bool quick = false;
    // A folder whose version file and manifests the served ones must equal byte for byte.
    std::optional<std::wstring> compareFolder;
    // The manifests' encoding; when absent, the process's conversion code page.
    std::optional<std::wstring> encoding;
    // Print the differences and the totals as one JSON object rather than as lines of text.
    bool json = false;
    // Print nothing when everything matches, and no progress line.
    bool quiet = false;
    // Whether the progress line goes to the error stream while the files are fetched.
    bool progress = false;
    // Accept any https certificate; warned about on every run.
    bool insecure = false;
    unsigned connectTimeoutSeconds = 15;
    unsigned stallTimeoutSeconds = 30;
};

// Runs the verify. Prints one line per difference and a summary on `output`, warnings and
// the reasons it could not run on `errors`, all in UTF-8. A difference is a manifest or
// file that is missing (with the HTTP status), cannot be reached, has another length or
// MD5 than listed, or differs from the one in the compare folder. Returns kExitSuccess
// when everything matches, kExitProblems when differences were found, kExitFailure when
// the verify could not run (a wrong option, a version file that cannot be fetched or read).
// Exceptions pass to the caller.
int RunVerify(const VerifyOptions& options, std::ostream& output, std::ostream& errors);
