/* The deep scan's WS-Discovery 1.1 client on the gSOAP WS-Discovery plug-in, behind a plain C
 * interface: gSOAP's context differs between C and C++ translation units, so only the C file
 * behind this header ever sees it. */
#ifndef TAVRIN_WSDD_GSOAP_CLIENT_H
#define TAVRIN_WSDD_GSOAP_CLIENT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tavrin_wsdd_hooks {
    void* user;
    /* The first match of each ProbeMatches message; either text may be null. */
    void (*on_match)(void* user, const char* xaddrs, const char* scopes, const char* message_id);
    /* Any datagram arrived on the probe's socket. */
    void (*heard)(void* user);
    /* Asked after every datagram and every wait step; zero ends the listening. */
    int (*keep_listening)(void* user);
};

/* Sends one Probe without types or scopes to host:port (IPv4 text) from an ephemeral port,
 * then listens on the same socket in steps of wait_step_ms while keep_listening allows.
 * Returns 0 when the probe was sent. */
int tavrin_wsdd_probe(const char* host, int port, int wait_step_ms, const struct tavrin_wsdd_hooks* hooks);

/* Serves one datagram as the probe's listening serves each one that arrives, without a socket,
 * so the receive path can be driven by tests and fuzzing. Returns 0 when a context was made. */
int tavrin_wsdd_serve_datagram(const char* bytes, size_t size, const struct tavrin_wsdd_hooks* hooks);

#ifdef __cplusplus
}
#endif

#endif
