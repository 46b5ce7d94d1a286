// The FTP commands of the control connection, one class per verb: each builds its own line
// and reads its own reply. An argument holding CR, LF or NUL is never sent.
#pragma once

#include <optional>
#include <string>

#include "packers/jup_net/wyn_ftp_command.h"

namespace wyn::net::ftp {

// A command of one line: the verb, a blank and the argument when there is one, CR LF.
class wyn_ftp_command_line : public wyn_ftp_command {
public:
    using wyn_ftp_command::wyn_ftp_command;
    // The line to send; nothing when the argument would end the line early.
    std::optional<std::string> command_line() const;
    // Sends `command_line`, or fails with error_generic without sending anything.
    void send_command() override;

protected:
    virtual std::string verb() const = 0;
    virtual std::string argument() const { return {}; }
};

// Sends nothing: waits for the greeting, which is owed like a reply.
class wyn_ftp_command_connect final : public wyn_ftp_command {
public:
    using wyn_ftp_command::wyn_ftp_command;
    std::string get_name() const override { return "CONNECT"; }
    void send_command() override { get_connection()->add_owed_replies(1); }
};

class wyn_ftp_command_user final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "USER"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    std::string user;
    bool need_password = false;

protected:
    std::string verb() const override { return "USER"; }
    std::string argument() const override { return user; }
};

class wyn_ftp_command_pass final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "PASS"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    std::string password;

protected:
    std::string verb() const override { return "PASS"; }
    std::string argument() const override { return password; }
};

// Optional: any reply is accepted, the system type is not used.
class wyn_ftp_command_syst final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "SYST"; }
    void process_ftp_response(std::uint32_t, const std::string&, wyn_net_result& result) override
    {
        result = {};
    }

protected:
    std::string verb() const override { return "SYST"; }
};

// Optional: any reply is accepted; `utf8` tells whether a feature line reads "UTF8".
class wyn_ftp_command_feat final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "FEAT"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    bool utf8 = false;

protected:
    std::string verb() const override { return "FEAT"; }
};

// "OPTS UTF8 ON" whatever FEAT said; any reply is accepted.
class wyn_ftp_command_opts final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "OPTS"; }
    void process_ftp_response(std::uint32_t, const std::string&, wyn_net_result& result) override
    {
        result = {};
    }

protected:
    std::string verb() const override { return "OPTS"; }
    std::string argument() const override { return "UTF8 ON"; }
};

// 257 with a quoted folder (a doubled quote inside stands for one) sets `directory`.
class wyn_ftp_command_pwd final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "PWD"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    std::string directory;

protected:
    std::string verb() const override { return "PWD"; }
};

class wyn_ftp_command_cwd final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "CWD"; }
    std::string directory;

protected:
    std::string verb() const override { return "CWD"; }
    std::string argument() const override { return directory; }
};

// "TYPE A" for mode 0, "TYPE I" otherwise; only 200 is accepted.
class wyn_ftp_command_type final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "TYPE"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    int mode = 0;

protected:
    std::string verb() const override { return "TYPE"; }
    std::string argument() const override { return mode == 0 ? "A" : "I"; }
};

// The folder commands' verbs, sent with the last component of a path.
class wyn_ftp_command_on_name : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string name;

protected:
    std::string argument() const override { return name; }
};

class wyn_ftp_command_mkd final : public wyn_ftp_command_on_name {
public:
    using wyn_ftp_command_on_name::wyn_ftp_command_on_name;
    std::string get_name() const override { return "MKDIR"; }

protected:
    std::string verb() const override { return "MKD"; }
};

class wyn_ftp_command_rmd final : public wyn_ftp_command_on_name {
public:
    using wyn_ftp_command_on_name::wyn_ftp_command_on_name;
    std::string get_name() const override { return "RMD"; }

protected:
    std::string verb() const override { return "RMD"; }
};

class wyn_ftp_command_dele final : public wyn_ftp_command_on_name {
public:
    using wyn_ftp_command_on_name::wyn_ftp_command_on_name;
    std::string get_name() const override { return "DELE"; }

protected:
    std::string verb() const override { return "DELE"; }
};

// 350 asks for RNTO and is accepted.
class wyn_ftp_command_rnfr final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "RNFR"; }
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
    std::string path;

protected:
    std::string verb() const override { return "RNFR"; }
    std::string argument() const override { return path; }
};

class wyn_ftp_command_rnto final : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    std::string get_name() const override { return "RNTO"; }
    std::string path;

protected:
    std::string verb() const override { return "RNTO"; }
    std::string argument() const override { return path; }
};

// "PBSZ 0" and "PROT P" after a login over TLS: the data connections are protected too. A
// server that refuses either cannot keep the data private: access_denied.
class wyn_ftp_command_protect : public wyn_ftp_command_line {
public:
    using wyn_ftp_command_line::wyn_ftp_command_line;
    void process_ftp_response(std::uint32_t code, const std::string& text,
                              wyn_net_result& result) override;
};

class wyn_ftp_command_pbsz final : public wyn_ftp_command_protect {
public:
    using wyn_ftp_command_protect::wyn_ftp_command_protect;
    std::string get_name() const override { return "PBSZ"; }

protected:
    std::string verb() const override { return "PBSZ"; }
    std::string argument() const override { return "0"; }
};

class wyn_ftp_command_prot final : public wyn_ftp_command_protect {
public:
    using wyn_ftp_command_protect::wyn_ftp_command_protect;
    std::string get_name() const override { return "PROT"; }

protected:
    std::string verb() const override { return "PROT"; }
    std::string argument() const override { return "P"; }
};

// The folder between the first quote and the quote that closes it, "" read as one quote;
// nothing when there is none or it is empty.
std::optional<std::string> parse_pwd_answer(const std::string& text);

}  // namespace wyn::net::ftp
