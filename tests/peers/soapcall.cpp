/*
 * Parses a recorded SOAP request into a SoapCall, keeping only local names so that namespace
 * prefixes drop out.
 */
#include "soapcall.h"

#include <pugixml.hpp>

SoapCall ParseSoapCall(const ScriptedHttpServer::Request &request)
{
    SoapCall c;
    c.action = request.header("SOAPAction");
    pugi::xml_document doc;
    // If the body does not parse, only the action is filled in.
    if (!doc.load_buffer(request.body.constData(), size_t(request.body.size())))
        return c;
    const pugi::xml_node op = doc.document_element().first_child().first_child();
    // section(':', -1) keeps the text after the last colon, so "ns1:send" gives "send".
    c.operation = QString::fromUtf8(op.name()).section(u':', -1);
    for (const pugi::xml_node p : op.children())
        c.params.insert(QString::fromUtf8(p.name()).section(u':', -1), QString::fromUtf8(p.child_value()));
    return c;
}
