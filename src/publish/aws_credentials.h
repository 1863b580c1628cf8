// S3 credentials, read as the AWS tools read them: AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY
// and AWS_SESSION_TOKEN from the environment, else the profile AWS_PROFILE (or "default") of
// the shared credentials file (~/.aws/credentials, or the file AWS_SHARED_CREDENTIALS_FILE
// names). Never from the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CAwsCredentials {
    std::string strAccessKeyId;
    std::string strSecretAccessKey;
    // Empty unless the credentials are temporary ones.
    std::string strSessionToken;
};

// The credentials of the section [`profile`] of a credentials file's text `text`
// (aws_access_key_id, aws_secret_access_key, aws_session_token; names and values trimmed,
// "#" and ";" lines ignored); nothing when the section lacks the key id or the secret.
std::optional<CAwsCredentials> ParseAwsCredentials(std::string_view text, std::string_view profile);

// The credentials from the environment or the credentials file, as above. Returns nothing
// and sets `error` to say where it looked when there are none (never with a secret in it).
std::optional<CAwsCredentials> FindAwsCredentials(std::string* error);
