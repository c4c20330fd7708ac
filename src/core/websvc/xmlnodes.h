#pragma once

#include <QString>

#include <pugixml.hpp>

#include <cstring>

// Small helpers over pugixml, which does not resolve namespaces: SOAP readers
// match elements by their local name, whatever prefix the peer chose.
namespace xmlnodes {

inline const char *localName(pugi::xml_node node)
{
    const char *name = node.name();
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

inline pugi::xml_node firstElement(pugi::xml_node parent)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            return n;
    return {};
}

inline pugi::xml_node findChild(pugi::xml_node parent, const char *local)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(localName(n), local) == 0)
            return n;
    return {};
}

// The character data directly inside node (text and CDATA sections).
inline QString textOf(pugi::xml_node node)
{
    QByteArray bytes;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            bytes += n.value();
    return QString::fromUtf8(bytes);
}

} // namespace xmlnodes
