// A real server for tests, started by one of the fixture scripts ("SCRIPT start|stop
// FOLDER", which writes the server's URL and whatever else it tells into files in FOLDER):
// Apache with mod_dav_fs, and Ceph's RADOS Gateway.
//
// CTest starts each once for the whole run, in both builds, into a subfolder of the folder
// that the environment variable TARNVEL_TEST_SERVERS names; tests share it and keep to
// paths of their own (UniqueName). A Linux test run outside CTest starts its own server in
// a temporary folder, and stops it afterwards; under Wine, which cannot start Linux
// programs, there must be the fixture's.
#pragma once

#include <memory>
#include <string>

#include "testing/temp_tree.h"

namespace testing_support {

class ScriptServer {
  public:
    enum Kind { apache, ceph };

    explicit ScriptServer(Kind kind);
    // Stops the server that it started.
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Whether the server runs.
    bool Running() const { return !m_strUrl.empty(); }
    // "http://127.0.0.1:<port>", without a slash at its end.
    const std::string& Url() const { return m_strUrl; }
    // The fixture's folder.
    const std::wstring& Folder() const { return m_strFolder; }
    // The first line of the fixture's file `name`; empty when there is none.
    std::string Told(const wchar_t* name) const;

  private:
    Kind m_kind;
    std::wstring m_strFolder;
    // Set when this object started the server, which it then stops.
    std::unique_ptr<TempTree> m_ownFolder;
    std::string m_strUrl;
};

// A name that no other test of this run uses: the running test's name and a random part.
std::string UniqueName();

}  // namespace testing_support
