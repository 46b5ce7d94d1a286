// OpenSSL and libssh2, opened on the plug-in's first call into them (a TLS handshake, an SSH
// login): the module does not depend on them, so a program that never connects to a secure
// server does not map them. One forwarder for every function the plug-in calls, Boost.Asio's
// TLS streams included; a call to a function missing here fails to link.
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/services/wyn_system_library.h"

namespace {

// Serves the forwarders for the `BIO_`, `ERR_`, `EVP_`, `X509_` and `SHA256` functions. A new
// forwarder must name the library that really exports its function: `X509_STORE_CTX_get_error`
// belongs here although it is used during a TLS handshake, while
// `SSL_get_ex_data_X509_STORE_CTX_idx` belongs to `libssl`.
wyn::wyn_system_library& libcrypto()
{
    // A local static is initialised when control first passes here, not when the module is loaded;
    // at namespace scope it would be constructed at load time. The language makes this
    // initialisation happen once, even if the reactor thread and another thread arrive together.
    // The number in the name is the ABI version, so it must fit the OpenSSL headers this file is
    // built with.
    static wyn::wyn_system_library library("libcrypto.so.3");
    return library;
}

// Serves the `SSL_` and `TLS_` forwarders. Objects cross between the two OpenSSL libraries:
// `SSL_set_bio` takes a `BIO` made through `libcrypto`, and the parameters returned by
// `SSL_get0_param` go to `X509_VERIFY_PARAM_set1_ip_asc` there. Both handles must therefore belong
// to the same OpenSSL.
wyn::wyn_system_library& libssl()
{
    // Keep this ABI number equal to the one in `libcrypto()`. The library depends on its own
    // matching `libcrypto`, and a different number there would bring two copies into the process,
    // each with its own error queue and object layouts.
    static wyn::wyn_system_library library("libssl.so.3");
    return library;
}

// Serves the `libssh2_` forwarders. Many calls in the public headers, such as
// `libssh2_userauth_password` and `libssh2_sftp_open`, are macros over functions ending in `_ex`,
// and only the functions are exported. A forwarder therefore has to carry the `_ex` name, with the
// length arguments that the macro fills in.
wyn::wyn_system_library& libssh2()
{
    // Kept apart from the OpenSSL objects, so an FTPS connection does not ask for this library and
    // an SSH login reaches it only through its own forwarders. The ABI number must fit the
    // included `libssh2.h`, whose structures, such as `LIBSSH2_SFTP_ATTRIBUTES`, are shared with
    // the library by address.
    static wyn::wyn_system_library library("libssh2.so.1");
    // The reference stays valid until the static is destroyed at the end of the process, so each
    // forwarder can ask for the library by this call instead of keeping a handle of its own.
    return library;
}

}  // namespace

extern "C" {

// libcrypto
WYN_FORWARD_TO_LIBRARY(libcrypto(), long, BIO_ctrl, (BIO* bp, int cmd, long larg, void* parg),
                       (bp, cmd, larg, parg))
WYN_FORWARD_TO_LIBRARY(libcrypto(), size_t, BIO_ctrl_pending, (BIO* b), (b))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, BIO_free, (BIO* a), (a))
WYN_FORWARD_TO_LIBRARY(libcrypto(), BIO*, BIO_new, (const BIO_METHOD* type), (type))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, BIO_new_bio_pair,
                       (BIO** bio1, size_t writebuf1, BIO** bio2, size_t writebuf2),
                       (bio1, writebuf1, bio2, writebuf2))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, BIO_read, (BIO* b, void* data, int dlen), (b, data, dlen))
WYN_FORWARD_TO_LIBRARY(libcrypto(), const BIO_METHOD*, BIO_s_mem, (), ())
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, BIO_write, (BIO* b, const void* data, int dlen),
                       (b, data, dlen))
WYN_FORWARD_TO_LIBRARY(libcrypto(), void, ERR_clear_error, (), ())
WYN_FORWARD_TO_LIBRARY(libcrypto(), unsigned long, ERR_get_error, (), ())
WYN_FORWARD_TO_LIBRARY(libcrypto(), const char*, ERR_lib_error_string, (unsigned long e), (e))
WYN_FORWARD_TO_LIBRARY(libcrypto(), const char*, ERR_reason_error_string, (unsigned long e), (e))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, EVP_DecodeBlock,
                       (unsigned char* t, const unsigned char* f, int n), (t, f, n))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, EVP_EncodeBlock,
                       (unsigned char* t, const unsigned char* f, int n), (t, f, n))
WYN_FORWARD_TO_LIBRARY(libcrypto(), unsigned char*, SHA256,
                       (const unsigned char* d, size_t n, unsigned char* md), (d, n, md))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, X509_NAME_print_ex,
                       (BIO * out, const X509_NAME* nm, int indent, unsigned long flags),
                       (out, nm, indent, flags))
WYN_FORWARD_TO_LIBRARY(libcrypto(), X509*, X509_STORE_CTX_get0_cert, (const X509_STORE_CTX* ctx),
                       (ctx))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, X509_STORE_CTX_get_error, (const X509_STORE_CTX* ctx),
                       (ctx))
WYN_FORWARD_TO_LIBRARY(libcrypto(), void*, X509_STORE_CTX_get_ex_data,
                       (const X509_STORE_CTX* ctx, int idx), (ctx, idx))
WYN_FORWARD_TO_LIBRARY(libcrypto(), int, X509_VERIFY_PARAM_set1_ip_asc,
                       (X509_VERIFY_PARAM * param, const char* ipasc), (param, ipasc))
WYN_FORWARD_TO_LIBRARY(libcrypto(), X509_NAME*, X509_get_issuer_name, (const X509* a), (a))
WYN_FORWARD_TO_LIBRARY(libcrypto(), X509_NAME*, X509_get_subject_name, (const X509* a), (a))
WYN_FORWARD_TO_LIBRARY(libcrypto(), const char*, X509_verify_cert_error_string, (long n), (n))

// libssl
WYN_FORWARD_TO_LIBRARY(libssl(), long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg),
                       (ctx, cmd, larg, parg))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
WYN_FORWARD_TO_LIBRARY(libssl(), void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * ctx),
                       (ctx))
WYN_FORWARD_TO_LIBRARY(libssl(), void*, SSL_CTX_get_ex_data, (const SSL_CTX* ssl, int idx),
                       (ssl, idx))
WYN_FORWARD_TO_LIBRARY(libssl(), SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_CTX_set_default_passwd_cb_userdata,
                       (SSL_CTX * ctx, void* u), (ctx, u))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_CTX_set_ex_data, (SSL_CTX * ssl, int idx, void* data),
                       (ssl, idx, data))
WYN_FORWARD_TO_LIBRARY(libssl(), uint64_t, SSL_CTX_set_options, (SSL_CTX * ctx, uint64_t op),
                       (ctx, op))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_SESSION_free, (SSL_SESSION * ses), (ses))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_accept, (SSL * ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_connect, (SSL * ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg),
                       (ssl, cmd, larg, parg))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_free, (SSL * ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), SSL_SESSION*, SSL_get1_session, (SSL * ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
WYN_FORWARD_TO_LIBRARY(libssl(), void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_get_ex_data_X509_STORE_CTX_idx, (), ())
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_get_shutdown, (const SSL* ssl), (ssl))
WYN_FORWARD_TO_LIBRARY(libssl(), SSL_verify_cb, SSL_get_verify_callback, (const SSL* s), (s))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_get_verify_mode, (const SSL* s), (s))
WYN_FORWARD_TO_LIBRARY(libssl(), SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_pending, (const SSL* s), (s))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_read, (SSL * ssl, void* buf, int num), (ssl, buf, num))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_set1_host, (SSL * s, const char* hostname), (s, hostname))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_set_bio, (SSL * s, BIO* rbio, BIO* wbio), (s, rbio, wbio))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_set_ex_data, (SSL * ssl, int idx, void* data),
                       (ssl, idx, data))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_set_session, (SSL * to, SSL_SESSION* session),
                       (to, session))
WYN_FORWARD_TO_LIBRARY(libssl(), void, SSL_set_verify, (SSL * s, int mode, SSL_verify_cb callback),
                       (s, mode, callback))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_shutdown, (SSL * s), (s))
WYN_FORWARD_TO_LIBRARY(libssl(), int, SSL_write, (SSL * ssl, const void* buf, int num),
                       (ssl, buf, num))
WYN_FORWARD_TO_LIBRARY(libssl(), const SSL_METHOD*, TLS_client_method, (), ())
WYN_FORWARD_TO_LIBRARY(libssl(), const SSL_METHOD*, TLS_method, (), ())
WYN_FORWARD_TO_LIBRARY(libssl(), const SSL_METHOD*, TLS_server_method, (), ())

// libssh2
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_init, (int flags), (flags))
WYN_FORWARD_TO_LIBRARY(libssh2(), void, libssh2_exit, (), ())
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_agent_connect, (LIBSSH2_AGENT * agent), (agent))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_agent_disconnect, (LIBSSH2_AGENT * agent), (agent))
WYN_FORWARD_TO_LIBRARY(libssh2(), void, libssh2_agent_free, (LIBSSH2_AGENT * agent), (agent))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_agent_get_identity,
                       (LIBSSH2_AGENT * agent, struct libssh2_agent_publickey** store,
                        struct libssh2_agent_publickey* prev),
                       (agent, store, prev))
WYN_FORWARD_TO_LIBRARY(libssh2(), LIBSSH2_AGENT*, libssh2_agent_init, (LIBSSH2_SESSION * session),
                       (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_agent_list_identities, (LIBSSH2_AGENT * agent),
                       (agent))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_agent_userauth,
                       (LIBSSH2_AGENT * agent, const char* username,
                        struct libssh2_agent_publickey* identity),
                       (agent, username, identity))
WYN_FORWARD_TO_LIBRARY(libssh2(), const char*, libssh2_hostkey_hash,
                       (LIBSSH2_SESSION * session, int hash_type), (session, hash_type))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_knownhost_checkp,
                       (LIBSSH2_KNOWNHOSTS * hosts, const char* host, int port, const char* key,
                        size_t keylen, int typemask, struct libssh2_knownhost** knownhost),
                       (hosts, host, port, key, keylen, typemask, knownhost))
WYN_FORWARD_TO_LIBRARY(libssh2(), void, libssh2_knownhost_free, (LIBSSH2_KNOWNHOSTS * hosts),
                       (hosts))
WYN_FORWARD_TO_LIBRARY(libssh2(), LIBSSH2_KNOWNHOSTS*, libssh2_knownhost_init,
                       (LIBSSH2_SESSION * session), (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_knownhost_readline,
                       (LIBSSH2_KNOWNHOSTS * hosts, const char* line, size_t len, int type),
                       (hosts, line, len, type))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_session_block_directions,
                       (LIBSSH2_SESSION * session), (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_session_disconnect_ex,
                       (LIBSSH2_SESSION * session, int reason, const char* description,
                        const char* lang),
                       (session, reason, description, lang))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_session_free, (LIBSSH2_SESSION * session), (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_session_handshake,
                       (LIBSSH2_SESSION * session, libssh2_socket_t sock), (session, sock))
WYN_FORWARD_TO_LIBRARY(libssh2(), const char*, libssh2_session_hostkey,
                       (LIBSSH2_SESSION * session, size_t* len, int* type), (session, len, type))
WYN_FORWARD_TO_LIBRARY(libssh2(), LIBSSH2_SESSION*, libssh2_session_init_ex,
                       (LIBSSH2_ALLOC_FUNC((*my_alloc)), LIBSSH2_FREE_FUNC((*my_free)),
                        LIBSSH2_REALLOC_FUNC((*my_realloc)), void* abstract),
                       (my_alloc, my_free, my_realloc, abstract))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_session_last_errno, (LIBSSH2_SESSION * session),
                       (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), void, libssh2_session_set_blocking,
                       (LIBSSH2_SESSION * session, int blocking), (session, blocking))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_close_handle, (LIBSSH2_SFTP_HANDLE * handle),
                       (handle))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_fstat_ex,
                       (LIBSSH2_SFTP_HANDLE * handle, LIBSSH2_SFTP_ATTRIBUTES* attrs,
                        int setstat),
                       (handle, attrs, setstat))
WYN_FORWARD_TO_LIBRARY(libssh2(), LIBSSH2_SFTP*, libssh2_sftp_init, (LIBSSH2_SESSION * session),
                       (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), unsigned long, libssh2_sftp_last_error, (LIBSSH2_SFTP * sftp),
                       (sftp))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_mkdir_ex,
                       (LIBSSH2_SFTP * sftp, const char* path, unsigned int path_len, long mode),
                       (sftp, path, path_len, mode))
WYN_FORWARD_TO_LIBRARY(libssh2(), LIBSSH2_SFTP_HANDLE*, libssh2_sftp_open_ex,
                       (LIBSSH2_SFTP * sftp, const char* filename, unsigned int filename_len,
                        unsigned long flags, long mode, int open_type),
                       (sftp, filename, filename_len, flags, mode, open_type))
WYN_FORWARD_TO_LIBRARY(libssh2(), ssize_t, libssh2_sftp_read,
                       (LIBSSH2_SFTP_HANDLE * handle, char* buffer, size_t buffer_maxlen),
                       (handle, buffer, buffer_maxlen))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_readdir_ex,
                       (LIBSSH2_SFTP_HANDLE * handle, char* buffer, size_t buffer_maxlen,
                        char* longentry, size_t longentry_maxlen,
                        LIBSSH2_SFTP_ATTRIBUTES* attrs),
                       (handle, buffer, buffer_maxlen, longentry, longentry_maxlen, attrs))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_rename_ex,
                       (LIBSSH2_SFTP * sftp, const char* source_filename,
                        unsigned int source_filename_len, const char* dest_filename,
                        unsigned int dest_filename_len, long flags),
                       (sftp, source_filename, source_filename_len, dest_filename,
                        dest_filename_len, flags))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_rmdir_ex,
                       (LIBSSH2_SFTP * sftp, const char* path, unsigned int path_len),
                       (sftp, path, path_len))
WYN_FORWARD_TO_LIBRARY(libssh2(), void, libssh2_sftp_seek64,
                       (LIBSSH2_SFTP_HANDLE * handle, libssh2_uint64_t offset), (handle, offset))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_shutdown, (LIBSSH2_SFTP * sftp), (sftp))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_stat_ex,
                       (LIBSSH2_SFTP * sftp, const char* path, unsigned int path_len,
                        int stat_type, LIBSSH2_SFTP_ATTRIBUTES* attrs),
                       (sftp, path, path_len, stat_type, attrs))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_statvfs,
                       (LIBSSH2_SFTP * sftp, const char* path, size_t path_len,
                        LIBSSH2_SFTP_STATVFS* st),
                       (sftp, path, path_len, st))
WYN_FORWARD_TO_LIBRARY(libssh2(), libssh2_uint64_t, libssh2_sftp_tell64,
                       (LIBSSH2_SFTP_HANDLE * handle), (handle))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_sftp_unlink_ex,
                       (LIBSSH2_SFTP * sftp, const char* filename, unsigned int filename_len),
                       (sftp, filename, filename_len))
WYN_FORWARD_TO_LIBRARY(libssh2(), ssize_t, libssh2_sftp_write,
                       (LIBSSH2_SFTP_HANDLE * handle, const char* buffer, size_t count),
                       (handle, buffer, count))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_userauth_authenticated, (LIBSSH2_SESSION * session),
                       (session))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_userauth_keyboard_interactive_ex,
                       (LIBSSH2_SESSION * session, const char* username,
                        unsigned int username_len,
                        LIBSSH2_USERAUTH_KBDINT_RESPONSE_FUNC((*response_callback))),
                       (session, username, username_len, response_callback))
WYN_FORWARD_TO_LIBRARY(libssh2(), char*, libssh2_userauth_list,
                       (LIBSSH2_SESSION * session, const char* username,
                        unsigned int username_len),
                       (session, username, username_len))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_userauth_password_ex,
                       (LIBSSH2_SESSION * session, const char* username,
                        unsigned int username_len, const char* password,
                        unsigned int password_len,
                        LIBSSH2_PASSWD_CHANGEREQ_FUNC((*passwd_change_cb))),
                       (session, username, username_len, password, password_len,
                        passwd_change_cb))
WYN_FORWARD_TO_LIBRARY(libssh2(), int, libssh2_userauth_publickey_fromfile_ex,
                       (LIBSSH2_SESSION * session, const char* username,
                        unsigned int username_len, const char* publickey,
                        const char* privatekey, const char* passphrase),
                       (session, username, username_len, publickey, privatekey, passphrase))

}  // extern "C"
