// Statements for a connection's catalog worker: reads of the catalog for a person (the table
// information dialog's sections) that should not wait behind the worker's own queue of runs.
//
// Callers: the app's activity submit for the catalog target (UI thread).
#pragma once

#include "zevod/worker.h"

namespace zevod {

// Queues a request of any kind but CONNECT and DISCONNECT (fatal: "Connects and disconnects go
// through submit_request.") on the catalog worker, made on first use, when the engine allows a
// second connection, else on the worker itself; the request's connection_version is set from the
// worker. Defined with the worker (worker.cpp).
void submit_catalog_request(worker_t& worker, const request_t& request);

}  // namespace zevod
