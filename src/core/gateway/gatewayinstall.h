#pragma once

#include "databasebatch.h"

class SenderThread;

// Creates the database batch with the options' driver settings, hands it to
// the sender thread (which owns and destroys it there) and returns it. Every
// call on it but setRowValues() must be posted to the sender thread; the
// pointer is valid until the sender shuts down.
DatabaseBatch *InstallGatewayChannel(SenderThread &sender, GatewayConfig config);
