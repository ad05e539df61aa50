#pragma once

#include <stdexcept>
#include <string>

namespace vek {

/// Base of every failure the module raises. The message is Windows-1252 text. className() is the
/// stable kind name written to the error log; it never comes from typeid.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* className() const { return "Exception"; }
};

/// A value that cannot be converted (text to number, variant to date, ...).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "EConvertError"; }
};

/// A data set or connection operation that is not allowed in the current state.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "EDatabaseError"; }
};

/// A failure reported by the database client library: the message is Firebird's text.
class EIBError : public EDatabaseError
{
public:
    EIBError(const std::string& message, long iscCode, std::string sqlState = {})
        : EDatabaseError(message), m_iscCode(iscCode), m_sqlState(std::move(sqlState))
    {
    }
    const char* className() const override { return "EIBError"; }
    long iscCode() const { return m_iscCode; }
    const std::string& sqlState() const { return m_sqlState; }

private:
    long m_iscCode;
    std::string m_sqlState;
};

/// A transport failure of the HTTP client. curlCode is the CURLcode (0 when the transfer itself
/// worked but the answer was refused, as for a status outside 2xx); httpStatus the answer's status
/// or 0 when none arrived.
class EHttpError : public Exception
{
public:
    EHttpError(const std::string& message, int curlCode, long httpStatus = 0)
        : Exception(message), m_curlCode(curlCode), m_httpStatus(httpStatus)
    {
    }
    const char* className() const override { return "EHttpError"; }
    int curlCode() const { return m_curlCode; }
    long httpStatus() const { return m_httpStatus; }

private:
    int m_curlCode;
    long m_httpStatus;
};

/// A failure of zlib while inflating; zlibCode is zlib's return code.
class EZlibError : public Exception
{
public:
    EZlibError(const std::string& message, int zlibCode) : Exception(message), m_zlibCode(zlibCode) {}
    const char* className() const override { return "EZlibError"; }
    int zlibCode() const { return m_zlibCode; }

private:
    int m_zlibCode;
};

/// A file operation the system refused (create, write, flush, rename, lock); the message names
/// the file and the system's reason.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "EInOutError"; }
};

/// A file whose content is not what its reader expects: cut short, a checksum that disagrees,
/// another format or version.
class EReadError : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "EReadError"; }
};

/// The silent abort: it ends an operation and is shown and logged nowhere.
class EAbort : public Exception
{
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
    const char* className() const override { return "EAbort"; }
};

/// Replaces each "%s" of pattern, in order, by the next argument (the platform's Format for the
/// messages it raises). Missing arguments leave the rest of "%s" marks as they are.
std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace vek
