#pragma once

#include "databasebatch.h"
#include "mobileinfo.h"

// Applying the database channel from the stored gateway settings
// ("SMSSetup.ini"), the same for the window and the sender without one.

// The five values ConnectMobileChannels connects with.
[[nodiscard]] GatewayLogin GatewayLoginOf(const MobileInfo &info);

// The row values every row of the next batch carries: the schema (the user
// name's part before "_"), the sender name and the sending number. Any thread.
void SetRowValuesFrom(DatabaseBatch &batch, const MobileInfo &info);
