/*
 * Picks the identity out of the state that CFile::GetPathState reads.
 */
#include "framework/file_identity.h"

#include "framework/file.h"

bool GetFileIdentity(const std::wstring& path, CFileIdentity* identity) {
    CFileState state;
    if (!CFile::GetPathState(path, &state)) {
        // The caller's identity keeps its former value.
        return false;
    }
    *identity = state.m_identity;
    return true;
}
