/*
 * Runs a WS-Discovery Probe through the gSOAP plug-in and passes what comes back to C callbacks.
 * tavrin_wsdd_probe makes a UDP context and sends one Probe. listen_for_matches then serves each
 * arriving datagram through the plug-in, which calls the wsdd_event_ functions; only
 * wsdd_event_ProbeMatches acts, reading the hooks from soap->user. tavrin_wsdd_serve_datagram
 * feeds one buffer through the same serving path by replacing the context's receive and send
 * functions. Both paths replace the send function with one that sends nothing.
 */
#include "discovery/onvif/wsdd_gsoap_client.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "wsddapi.h"

/* The namespace table must follow the plug-in's declarations. */
#include "wsdd.nsmap"

/* Only ProbeMatches matter to a client; the other events of the plug-in are ignored. */

void wsdd_event_Hello(struct soap* soap, unsigned int InstanceId, const char* SequenceId, unsigned int MessageNumber,
                      const char* MessageID, const char* RelatesTo, const char* EndpointReference, const char* Types,
                      const char* Scopes, const char* MatchBy, const char* XAddrs, unsigned int MetadataVersion)
{
    (void)soap, (void)InstanceId, (void)SequenceId, (void)MessageNumber, (void)MessageID, (void)RelatesTo;
    (void)EndpointReference, (void)Types, (void)Scopes, (void)MatchBy, (void)XAddrs, (void)MetadataVersion;
}

void wsdd_event_Bye(struct soap* soap, unsigned int InstanceId, const char* SequenceId, unsigned int MessageNumber,
                    const char* MessageID, const char* RelatesTo, const char* EndpointReference, const char* Types,
                    const char* Scopes, const char* MatchBy, const char* XAddrs, unsigned int* MetadataVersion)
{
    (void)soap, (void)InstanceId, (void)SequenceId, (void)MessageNumber, (void)MessageID, (void)RelatesTo;
    (void)EndpointReference, (void)Types, (void)Scopes, (void)MatchBy, (void)XAddrs, (void)MetadataVersion;
}

/* Returns ADHOC and fills no matches, so a Probe heard by this client is given no matches. */
soap_wsdd_mode wsdd_event_Probe(struct soap* soap, const char* MessageID, const char* ReplyTo, const char* Types,
                                const char* Scopes, const char* MatchBy, struct wsdd__ProbeMatchesType* matches)
{
    (void)soap, (void)MessageID, (void)ReplyTo, (void)Types, (void)Scopes, (void)MatchBy, (void)matches;
    return SOAP_WSDD_ADHOC;
}

void wsdd_event_ProbeMatches(struct soap* soap, unsigned int InstanceId, const char* SequenceId,
                             unsigned int MessageNumber, const char* MessageID, const char* RelatesTo,
                             struct wsdd__ProbeMatchesType* matches)
{
    /* soap->user is the hooks struct itself for a probe, or a datagram_source whose first member
       is the hooks, so this cast serves both paths. */
    const struct tavrin_wsdd_hooks* hooks = (const struct tavrin_wsdd_hooks*)soap->user;
    const struct wsdd__ProbeMatchType* first;
    (void)InstanceId, (void)SequenceId, (void)MessageNumber, (void)RelatesTo;
    /* A context without hooks, or a message with no matches, is dropped without a call. */
    if (hooks == NULL || matches == NULL || matches->__sizeProbeMatch < 1 || matches->ProbeMatch == NULL)
        return;
    first = &matches->ProbeMatch[0];
    /* Only the first match is passed on, and a missing Scopes element gives a null scopes text. */
    hooks->on_match(hooks->user, first->XAddrs, first->Scopes ? first->Scopes->__item : NULL, MessageID);
}

soap_wsdd_mode wsdd_event_Resolve(struct soap* soap, const char* MessageID, const char* ReplyTo,
                                  const char* EndpointReference, struct wsdd__ResolveMatchType* match)
{
    (void)soap, (void)MessageID, (void)ReplyTo, (void)EndpointReference, (void)match;
    return SOAP_WSDD_ADHOC;
}

void wsdd_event_ResolveMatches(struct soap* soap, unsigned int InstanceId, const char* SequenceId,
                               unsigned int MessageNumber, const char* MessageID, const char* RelatesTo,
                               struct wsdd__ResolveMatchType* match)
{
    (void)soap, (void)InstanceId, (void)SequenceId, (void)MessageNumber, (void)MessageID, (void)RelatesTo;
    (void)match;
}

/* A client has nothing to say to a device's reply: gSOAP's server side would answer a reply it
 * cannot read (a must-understand header of the other dialect) with a SOAP Fault, and a
 * Probe with matches. */
static int send_nothing(struct soap* soap, const char* data, size_t size)
{
    (void)soap, (void)data, (void)size;
    return SOAP_OK;
}

static void listen_for_matches(struct soap* soap, int wait_step_ms, const struct tavrin_wsdd_hooks* hooks)
{
    soap->fsend = send_nothing;
    /* A wait step of 500 ms becomes -500000 in both timeouts, which gSOAP reads as microseconds. */
    soap->accept_timeout = soap->recv_timeout = -wait_step_ms * 1000; /* negative: microseconds */
    while (hooks->keep_listening(hooks->user)) {
        /* Either accept or begin_serve failing lands here; a datagram that arrived but could not
           be read still counts as heard. */
        if (!soap_valid_socket(soap_accept(soap)) || soap_begin_serve(soap)) {
            /* A quiet wait ends with end-of-file and no socket error; anything else was a datagram. */
            if (soap->error != SOAP_EOF || soap->errnum != 0)
                hooks->heard(hooks->user);
        } else {
            hooks->heard(hooks->user);
            soap_wsdd_serve_request(soap);
        }
        /* Freeing the per-message data each round keeps a long listen from growing with every
           datagram. */
        soap_destroy(soap);
        soap_end(soap);
    }
}

int tavrin_wsdd_probe(const char* host, int port, int wait_step_ms, const struct tavrin_wsdd_hooks* hooks)
{
    char endpoint[64];
    int result = -1;
    struct soap* soap = soap_new1(SOAP_IO_UDP);
    if (soap == NULL)
        return -1;
    /* The event functions read the hooks from here, so hooks must outlive this call. */
    soap->user = (void*)hooks;
    soap->bind_flags = SO_BROADCAST;
    soap->connect_flags = SO_BROADCAST;
    /* snprintf cuts an endpoint text longer than 63 characters to fit the buffer. */
    snprintf(endpoint, sizeof endpoint, "soap.udp://%s:%d", host, port);
    /* Short-circuit order matters: WS-Addressing is registered, then the context is bound to an
       ephemeral port on all interfaces, then the Probe is sent with a fresh random message id. The
       first failure skips the rest, and the call returns -1 without listening. */
    if (soap_register_plugin(soap, soap_wsa) == SOAP_OK && soap_valid_socket(soap_bind(soap, "0.0.0.0", 0, 1)) &&
        soap_wsdd_Probe(soap, SOAP_WSDD_ADHOC, SOAP_WSDD_TO_TS, endpoint, soap_wsa_rand_uuid(soap), NULL, NULL, NULL,
                        NULL) == SOAP_OK) {
        result = 0;
        listen_for_matches(soap, wait_step_ms, hooks);
    }
    /* Cleanup runs on every path once the context exists. */
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return result;
}

/* The plug-in's events read soap->user as the hooks, so they come first. */
struct datagram_source {
    struct tavrin_wsdd_hooks hooks;
    const char* bytes;
    size_t left;
};

static size_t read_datagram(struct soap* soap, char* buffer, size_t size)
{
    struct datagram_source* source = (struct datagram_source*)soap->user;
    /* Hands out at most the buffer's size per call; once left reaches zero it returns 0, which
       gSOAP takes as end of input. */
    const size_t count = source->left < size ? source->left : size;
    memcpy(buffer, source->bytes, count);
    source->bytes += count;
    source->left -= count;
    return count;
}

/* There is no peer to answer: a fault the plug-in sends back goes nowhere. */
static int discard_sent(struct soap* soap, const char* bytes, size_t size)
{
    (void)soap, (void)bytes, (void)size;
    return SOAP_OK;
}

int tavrin_wsdd_serve_datagram(const char* bytes, size_t size, const struct tavrin_wsdd_hooks* hooks)
{
    struct datagram_source source;
    struct soap* soap = soap_new1(SOAP_IO_UDP);
    if (soap == NULL)
        return -1;
    /* The hooks struct is copied into the source, but its user pointer still points at the
       caller's data. */
    source.hooks = *hooks;
    source.bytes = bytes;
    source.left = size;
    soap->user = &source;
    soap->frecv = read_datagram;
    soap->fsend = discard_sent;
    /* The result is 0 even when the plug-in cannot read the datagram; only a failed context gives
       -1. */
    if (soap_register_plugin(soap, soap_wsa) == SOAP_OK && soap_begin_serve(soap) == SOAP_OK)
        soap_wsdd_serve_request(soap);
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
    return 0;
}
