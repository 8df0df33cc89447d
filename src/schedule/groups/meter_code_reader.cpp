/*
 * Answers code lookups with one prepared statement; the connection hold comes first because the
 * statement is prepared on its database.
 */
#include "schedule/groups/meter_code_reader.h"

QString MeterCodeReader::operator()(int sayacId)
{
    if (!m_connection)
        return {};
    if (!m_hold)
        m_hold.emplace(*m_connection);
    if (!m_query)
        m_query.emplace(m_hold->db().prepare("SELECT MeterCode FROM Meter WHERE Id = :id"));
    m_query->reset();
    m_query->bind(":id", sayacId);
    return m_query->step() ? m_query->text(0) : QString();
}
