#include "support/local_tls_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Certificates are valid from now for one day.
constexpr long kValiditySeconds = 24 * 3600;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Certificate SelfSigned(EVP_PKEY* key)
{
    Certificate certificate(X509_new(), &X509_free);
    // X.509 version numbers are zero-based, so 2 marks a v3 certificate.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Setting the issuer to the subject makes the certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    if (X509_sign(certificate.get(), key, EVP_sha256()) == 0)
        throw std::runtime_error("X509_sign");
    return certificate;
}

std::string Pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(out.get(), certificate);
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the returned length bounds the string.
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

struct LocalTlsServer::Impl {
    Impl(X509* certificate, EVP_PKEY* key) : server(certificate, key) {}
    httplib::SSLServer server;
    std::thread thread;
};

LocalTlsServer::LocalTlsServer(const Setup& setup)
{
    const Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("EVP_EC_gen");
    const Certificate certificate = SelfSigned(key.get());
    m_certificatePem = Pem(certificate.get());
    m_impl = std::make_unique<Impl>(certificate.get(), key.get());
    setup(m_impl->server);
    m_port = m_impl->server.bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    // Waits up to about a second, 200 polls of 5 ms, for the server to report running.
    for (int i = 0; i < 200 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

LocalTlsServer::~LocalTlsServer()
{
    m_impl->server.stop();
    m_impl->thread.join();
}
