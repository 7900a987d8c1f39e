// The factory of the record-source objects.
#include "nimbo/record_source.h"

#include "files/memory_stream.h"
#include "record_source/client_connection.h"
#include "record_source/client_recordset.h"

namespace nimbo {

// Each call makes a new object: a ClientConnection, a record set from CreateClientRecordset, or an
// in-memory stream.
std::shared_ptr<Connection> CreateConnection() { return std::make_shared<db::ClientConnection>(); }

std::shared_ptr<Recordset> CreateRecordset() { return db::CreateClientRecordset(); }

std::shared_ptr<Stream> CreateStream() { return std::make_shared<MemoryStream>(); }

}  // namespace nimbo
