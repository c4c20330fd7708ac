#!/usr/bin/python3
"""Checks SOAP requests that the console sent against the services' WSDL files
with SOAP stacks the console does not use: suds (RPC/encoded, web service 1)
and zeep (document/literal, web service 2).

usage: soapcheck.py net_server.wsdl SmsAPI.wsdl DIR
DIR holds NN.xml (a request body) and NN.action (its SOAPAction header) pairs.
For every request the stack builds the same call from the WSDL with the
values found in the request; operation, namespaces, parameter names, order,
types, texts and SOAPAction must agree. zeep also reads the request back
against the schema. Prints one line per request; exit status 0 when all agree.
"""
import logging
import pathlib
import sys

from lxml import etree

logging.disable(logging.CRITICAL)

ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"


def operation_element(xml_bytes):
    root = etree.fromstring(xml_bytes)
    if etree.QName(root).namespace != ENV or etree.QName(root).localname != "Envelope":
        raise ValueError("not a SOAP 1.1 envelope")
    body = root.find("{%s}Body" % ENV)
    if body is None or len(body) != 1:
        raise ValueError("the Body must hold one element")
    return body[0]


def shape(op):
    """(operation QName, [(child QName, xsi:type local name, text)])

    Line ends are compared as LF: both stacks write a CR raw, which every XML
    parser turns into LF (XML 1.0, 2.11); the console writes it as &#13; so
    that it arrives, which its own tests check."""
    children = []
    for c in op:
        xsi_type = c.get("{%s}type" % XSI)
        local_type = xsi_type.split(":")[-1] if xsi_type else None
        text = (c.text or "").replace("\r\n", "\n").replace("\r", "\n")
        children.append((etree.QName(c).text, local_type, text))
    return etree.QName(op).text, children


def check_rpc(client, op, action):
    name = etree.QName(op).localname
    method = getattr(client.service, name)
    values = []
    for c in op:
        t = (c.get("{%s}type" % XSI) or "").split(":")[-1]
        values.append(int(c.text) if t == "int" else (c.text or ""))
    ctx = method(*values)
    envelope = ctx.envelope if isinstance(ctx.envelope, bytes) else ctx.envelope.encode()
    theirs = operation_element(envelope)
    problems = []
    if shape(op) != shape(theirs):
        problems.append("request %s differs from suds: %s" % (shape(op), shape(theirs)))
    expected_action = client.wsdl.services[0].ports[0].binding.operations[name].soap.action.strip('"')
    if action != expected_action:
        problems.append("SOAPAction %r, WSDL says %r" % (action, expected_action))
    root = etree.fromstring(envelope)
    style = root.get("{%s}encodingStyle" % ENV)
    ours = op.getparent().getparent().get("{%s}encodingStyle" % ENV) or op.get("{%s}encodingStyle" % ENV)
    if ours != style:
        problems.append("encodingStyle %r, suds says %r" % (ours, style))
    return name, problems


def check_doc(client, op, action):
    name = etree.QName(op).localname
    binding = client.service._binding
    operation = binding._operations[name]
    values = {etree.QName(c).localname: (c.text or "") for c in op}
    theirs = operation_element(etree.tostring(client.create_message(client.service, name, **values)))
    problems = []
    if shape(op) != shape(theirs):
        problems.append("request %s differs from zeep: %s" % (shape(op), shape(theirs)))
    if action != (operation.soapaction or ""):
        problems.append("SOAPAction %r, WSDL says %r" % (action, operation.soapaction))
    # zeep reads the request as the service would, against the schema.
    read = operation.input.deserialize(op.getparent().getparent())
    raw = read.items() if hasattr(read, "items") else read.__values__.items()
    # An empty element reads as None (the schema makes the strings nillable).
    read_values = {k: (v if v is not None else "") for k, v in raw}
    if read_values != values:
        problems.append("zeep reads %r, sent %r" % (read_values, values))
    return name, problems


def main():
    from suds.client import Client as SudsClient
    from zeep import Client as ZeepClient

    rpc_wsdl, doc_wsdl, folder = sys.argv[1:4]
    suds = SudsClient(pathlib.Path(rpc_wsdl).resolve().as_uri(), nosend=True, prettyxml=False)
    zeep = ZeepClient(pathlib.Path(doc_wsdl).resolve().as_uri())
    rpc_ns = suds.wsdl.tns[1]
    failures = 0
    requests = sorted(pathlib.Path(folder).glob("*.xml"))
    for path in requests:
        action = path.with_suffix(".action").read_text(encoding="utf-8").strip().strip('"')
        try:
            op = operation_element(path.read_bytes())
            if etree.QName(op).namespace == rpc_ns:
                name, problems = check_rpc(suds, op, action)
            else:
                name, problems = check_doc(zeep, op, action)
        except Exception as e:  # a request the stacks cannot take is a failure
            name, problems = path.name, ["%s: %s" % (type(e).__name__, e)]
        print("%s %s %s" % (path.stem, name, "ok" if not problems else "; ".join(problems)))
        failures += bool(problems)
    print("requests agreeing with the WSDL: %d, differing: %d" % (len(requests) - failures, failures))
    return 1 if failures or not requests else 0


if __name__ == "__main__":
    sys.exit(main())
