/*
 * Compares what a web server serves with what its version file and manifests list, and reports the
 * differences as text or JSON. RunVerify checks the options; Verify then reads the release, checks
 * its documents, fetches the listed files and formats the result, all around one CServedCheck that
 * the steps share. Results go to output, while warnings and the progress line go to errors, so the
 * JSON stays whole. The exit code tells differences found (kExitProblems) from a check that could
 * not be made (kExitFailure).
 */
#include "cli/verify_command.h"

#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/list_format.h"
#include "cli/message_text.h"
#include "cli/progress_meter.h"
#include "cli/write_command.h"
#include "framework/code_page.h"
#include "framework/file_system.h"
#include "framework/http_client.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/client_url.h"
#include "manifest/manifest_encoding.h"
#include "manifest/manifest_names.h"
#include "manifest/release_reader.h"
#include "manifest/served_check.h"
#include "manifest/served_release.h"
#include "tarnvel_version.h"

namespace {

// The text of an answer that is not a body: a status other than 2xx, or no answer.
std::string DescribeFailure(const CHttpResult& result) {
    // A status of 404 or 410 reads as missing and other statuses as not served, so 403 gives "not
    // served (HTTP 403)".
    if (result.m_outcome == CHttpResult::answered) {
        return (result.m_nStatus == 404 || result.m_nStatus == 410 ? "missing (HTTP "
                                                                   : "not served (HTTP ") +
               std::to_string(result.m_nStatus) + ")";
    }
    return "cannot be reached: " + DescribeHttpOutcome(result);
}

// The same for a version file or manifest, which is also refused past the size limit.
std::string DescribeDocumentFailure(const CHttpResult& result) {
    // Handled before DescribeFailure, which would word this outcome as a server that cannot be
    // reached. The shift by 20 turns the limit from bytes into whole MiB.
    if (result.m_outcome == CHttpResult::tooLong) {
        return "longer than the limit of " + std::to_string(kMaxReleaseFileBytes >> 20) +
               " MiB for a version file or manifest; refused";
    }
    return DescribeFailure(result);
}

// The line of a difference of the version file or a manifest.
std::string DescribeDocument(const CServedDifference& difference,
                             const CManifestEncoding& encoding) {
    const std::string where = MessageText(difference.m_strPath);
    // The texts leave out the document's URL, because the caller puts it in front.
    switch (difference.m_kind) {
        case CServedDifference::notServed:
            return DescribeDocumentFailure(difference.m_result);
        case CServedDifference::listedMD5:
            return "its MD5 is " + difference.m_strText + ", but MD5_" +
                   std::to_string(difference.m_nNumber) + " of " + Utf8FromWide(kVersionFileName) +
                   " is " + MessageText(encoding.ToWide(difference.m_strListed));
        case CServedDifference::notManifest:
            return "not a manifest: " + difference.m_strText;
        case CServedDifference::folderCannotRead:
            return where +
                   " cannot be read: " + Utf8FromWide(GetSystemErrorText(difference.m_dwError));
        case CServedDifference::folderTooLarge:
            return where + " is larger than the limit of " +
                   std::to_string(kMaxReleaseFileBytes >> 20) + " MiB";
        case CServedDifference::folderDiffers:
            return "differs from " + where + " (" + std::to_string(difference.m_nServedLength) +
                   " bytes served, " + std::to_string(difference.m_nLength) + " there)";
        // A kind meant for listed files here is a mistake in the program and not something the
        // server did, so it throws instead of printing a vague line.
        default:
            throw std::logic_error("not a difference of a version file or manifest");
    }
}

// The line of a difference of a listed file.
std::string DescribeFile(const CServedFile& file, const CManifestEncoding& encoding) {
    const CServedDifference& difference = file.difference;
    const std::string length = std::to_string(file.element.nLength);
    switch (difference.m_kind) {
        case CServedDifference::notHttpUrl:
            return "cannot be fetched: not an http or https URL";
        case CServedDifference::notServed:
            return DescribeFailure(difference.m_result);
        case CServedDifference::tooLong:
            // When the server announced a length, that is quoted; otherwise the text gives the
            // number of bytes at which the transfer was cut off.
            return "longer than its Length of " + length + " bytes: " +
                   (difference.m_result.m_nDeclaredLength
                        ? "the server announces " +
                              std::to_string(*difference.m_result.m_nDeclaredLength)
                        : std::string("cut off after ") +
                              std::to_string(difference.m_result.m_nBodyBytes));
        case CServedDifference::lengthDiffers:
            return "its length is " + std::to_string(difference.m_nLength) +
                   " bytes, but its Length is " + length;
        case CServedDifference::noFileMD5:
            return "its manifest gives no FileMD5 (the file could not be read when the manifests "
                   "were written), so clients cannot check it";
        case CServedDifference::md5Differs:
            return "its MD5 is " + difference.m_strText + ", but its FileMD5 is " +
                   MessageText(encoding.ToWide(file.element.strFileMD5));
        default:
            throw std::logic_error("not a difference of a listed file");
    }
}

// The names of the kinds of difference, for --format json, in the order of Kind.
constexpr const char* kKindNames[] = {"none",           "not_served",         "listed_md5",
                                      "not_manifest",   "folder_cannot_read", "folder_too_large",
                                      "folder_differs", "not_http_url",       "too_long",
                                      "length_differs", "no_file_md5",        "md5_differs"};
// Ties the table to the enum: md5Differs must stay the last kind, and a new kind needs its name at
// the same position. Only the count is checked, so names in the wrong order would compile and
// mislabel the JSON.
static_assert(std::size(kKindNames) == CServedDifference::md5Differs + 1);

// One difference as --format json gives it: its kind, the path of what differs (the file's
// LocalPath and FileName, a document's name), its URL and the line of the text output.
std::string JsonDifference(const CServedDifference& difference, const std::wstring& path,
                           const std::string& url, const std::string& text) {
    // The kind needs no escaping, as it comes from the fixed table above. Credentials are hidden
    // in the text as well as in the URL, because the text repeats the URL in front.
    return std::string("{\"kind\": \"") + kKindNames[difference.m_kind] +
           "\", \"path\": " + JsonString(path) +
           ", \"url\": " + JsonString(WideFromUtf8(HideUrlCredentials(url))) +
           ", \"text\": " + JsonString(WideFromUtf8(HideUrlCredentials(url + ": " + text))) + "}";
}

// Used both for the client that reads the documents and for the fetch of the listed files, so that
// timeouts, certificate checks and user agent agree.
CHttpOptions HttpOptions(const VerifyOptions& options) {
    CHttpOptions http;
    http.nConnectTimeoutSeconds = options.connectTimeoutSeconds;
    http.nStallTimeoutSeconds = options.stallTimeoutSeconds;
    http.bInsecure = options.insecure;
    http.strUserAgent = "tarnvel/" TARNVEL_VERSION_TEXT;
    return http;
}

// Reads, checks and fetches what the server serves, and formats the check.
int Verify(const VerifyOptions& options, const CManifestEncoding& encoding, std::ostream& output,
           std::ostream& errors) {
    std::string base = options.baseUrl;
    // Only the URL shown in messages loses its trailing slashes, "pub//" becoming "pub";
    // ReadServedRelease gets the option as it was given.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    // The base URL as messages show it: without a password.
    const std::string shownBase = HideUrlCredentials(base);
    CServedRelease release;
    std::string error;
    {
        // The inner block ends this client's life once the documents are read; the files are
        // fetched later from options, not through this client.
        CHttpClient client(HttpOptions(options));
        if (!ReadServedRelease(client, options.baseUrl, encoding, &release, &error)) {
            // Without a version file there is no list to check against, so the run ends here. If a
            // body was served, its content was refused and error says why; otherwise the HTTP
            // result gives the reason.
            errors << kMessagePrefix << "cannot verify " << shownBase << ": "
                   << HideUrlCredentials(
                          release.strIndexUrl +
                          (IsServedBody(release.indexResult)
                               ? " is not a version file: " + error
                               : ": " + DescribeDocumentFailure(release.indexResult)))
                   << "\n";
            return kExitFailure;
        }
    }
    CServedCheck check;
    // Has to come before the loops below, which mark, total and fetch the files it puts in
    // check.m_files.
    CheckServedDocuments(release, encoding, options.compareFolder, &check);
    for (CServedFile& file : check.m_files) {
        // Set before the byte total is made and before the fetch, since the total counts only
        // files that are read in full.
        file.bInFull = !options.quick;
        if (file.bUrlReadOtherwise) {
            errors << kMessagePrefix << "warning: " << HideUrlCredentials(file.strUrl)
                   << ": clients cannot fetch this file as named: in a URL \"#\" begins a "
                      "fragment, \"?\" a query and \"%\" an escape; rename it\n";
        }
    }
    CServedFetchOptions fetch;
    fetch.nJobs = options.jobs;
    fetch.http = HttpOptions(options);
    // Declared outside the block below because the progress callback refers to it and is called
    // during FetchServedFiles, after that block has ended.
    std::optional<CProgressMeter> meter;
    if (options.progress && !check.m_files.empty()) {
        std::uint64_t totalBytes = 0;
        for (const CServedFile& file : check.m_files) {
            // With --quick the total stays 0, so the meter makes its estimate by files instead of
            // bytes.
            totalBytes += file.bInFull ? file.element.nLength : 0;
        }
        meter.emplace(errors);
        meter->SetTotals(check.m_files.size(), totalBytes, true);
        fetch.progress = [&meter](std::size_t files, std::uint64_t bytes, bool last) {
            // Finish ends the progress line with a newline, so that warnings written to errors
            // afterwards start on a line of their own.
            if (last) {
                meter->Finish(files, bytes);
            } else {
                meter->Update(files, bytes);
            }
        };
    }
    // Differences are written only after this returns, which keeps them from mixing with the
    // progress line on a terminal.
    FetchServedFiles(&check, fetch);

    std::vector<std::string> jsonDifferences;
    for (const CServedDifference& difference : check.m_documents) {
        const std::string text = DescribeDocument(difference, encoding);
        if (options.json) {
            const std::string& url = difference.m_strUrl;
            // The last part of the URL serves as the document's path. In a URL without a slash,
            // npos + 1 wraps to 0 and the whole text is taken.
            jsonDifferences.push_back(JsonDifference(
                difference, WideFromUtf8(url.substr(url.rfind('/') + 1)), url, text));
        } else {
            output << HideUrlCredentials(difference.m_strUrl + ": " + text) << "\n";
        }
    }
    for (const CServedFile& file : check.m_files) {
        // Looked at before the kind, because a file with no other difference would be skipped
        // below and its warning lost.
        if (file.bNoDeclaredLength) {
            errors << kMessagePrefix << "warning: "
                   << HideUrlCredentials(file.strUrl +
                                         ": the server gives no Content-Length, so the length "
                                         "is not checked")
                   << "\n";
        }
        if (file.difference.m_kind == CServedDifference::none) {
            continue;
        }
        const std::string text = DescribeFile(file, encoding);
        if (options.json) {
            // LocalPath and FileName are in the encoding of the manifests and are converted with
            // it, whereas the URL is taken as UTF-8.
            jsonDifferences.push_back(JsonDifference(
                file.difference,
                encoding.ToWide(file.element.strLocalPath + file.element.strFileName), file.strUrl,
                text));
        } else {
            output << HideUrlCredentials(file.strUrl + ": " + text) << "\n";
        }
    }
    const std::size_t differences = CountDifferences(check);
    // Each count has its own plural, as in "1 file of 2 manifests".
    const std::string what = std::to_string(check.m_files.size()) +
                             (check.m_files.size() == 1 ? " file" : " files") + " of " +
                             std::to_string(check.m_nManifests) +
                             (check.m_nManifests == 1 ? " manifest" : " manifests");
    const std::string how = options.quick ? " (lengths only: --quick)" : "";
    if (options.json) {
        output << "{\"base_url\": " << JsonString(WideFromUtf8(shownBase))
               << ", \"quick\": " << (options.quick ? "true" : "false")
               << ", \"manifests\": " << check.m_nManifests
               << ", \"files\": " << check.m_files.size() << ",\n \"differences\": [";
        // The comma goes before each entry except the first, so none follows the last one, and an
        // empty list closes as "[]".
        for (std::size_t i = 0; i < jsonDifferences.size(); ++i) {
            output << (i ? ",\n  " : "\n  ") << jsonDifferences[i];
        }
        output << (jsonDifferences.empty() ? "" : "\n ") << "],\n \"count\": " << differences
               << "}\n";
        // JSON ends here, before the sentences meant for people, and is written in full even with
        // --quiet.
        return differences == 0 ? kExitSuccess : kExitProblems;
    }
    if (differences == 0) {
        // --quiet drops only this line of success; differences and their summary are still
        // printed.
        if (!options.quiet) {
            output << "No differences: " << shownBase << " serves the " << what << " as listed"
                   << how << "\n";
        }
        return kExitSuccess;
    }
    output << differences << (differences == 1 ? " difference" : " differences") << " between what "
           << shownBase << " serves and its manifests, " << what << how << "\n";
    return kExitProblems;
}

}  // namespace

// Settles problems with the options before the first request is sent; each of them ends the run
// with kExitFailure.
int RunVerify(const VerifyOptions& options, std::ostream& output, std::ostream& errors) {
    CCodePage codePage;
    if (!ChooseEncoding(options.encoding, &codePage, errors)) {
        return kExitFailure;
    }
    if (!IsHttpUrl(options.baseUrl)) {
        // The refused text can be anything that was typed, so credentials are hidden and control
        // characters escaped before it is shown.
        errors << kMessagePrefix << "not an http or https URL: "
               << MessageText(WideFromUtf8(HideUrlCredentials(options.baseUrl))) << "\n";
        return kExitFailure;
    }
    // The folder is optional. When one is given, it is checked now, so that a mistyped name does
    // not cost a whole run of downloads first.
    if (options.compareFolder && !IsFolder(*options.compareFolder)) {
        errors << kMessagePrefix << "no such folder: " << MessageText(*options.compareFolder)
               << "\n";
        return kExitFailure;
    }
    // Does not depend on --quiet or --format, and goes to errors, so it leaves the JSON on output
    // untouched.
    if (options.insecure) {
        errors << kMessagePrefix
               << "warning: --insecure: https certificates and host names are not verified, so "
                  "anyone between here and the server can change what this run sees\n";
    }
    return Verify(options, CManifestEncoding(codePage), output, errors);
}
