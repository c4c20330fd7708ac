#!/usr/bin/python3
"""Decodes the PDUs a test recorded with an SMS library of its own (python-gammu),
so that the console's frames and status reports are checked by code that is not
the console's.

Input file, one PDU a line (hexadecimal, service-centre part first):
    submit <hex>   an SMS-SUBMIT frame as the modem received it
    report <hex>   an SMS-STATUS-REPORT
    deliver <hex>  an SMS-DELIVER (a received message)
Output (JSON on standard output):
    {"messages": [{"number", "text", "parts", "coding", "references", "lengths"}],
     "reports": [{"reference", "number", "status", "discharge"}],
     "delivered": [{"number", "text", "coding", "reference", "total", "sequence"}]}
Messages are the frames joined by their concatenation headers, in the order of
their first part. Exit status 2 when a PDU cannot be decoded.
"""
import json
import sys

import gammu


def main(path):
    submits, reports, delivers = [], [], []
    with open(path, encoding="ascii") as f:
        for line in f:
            kind, _, hexpdu = line.strip().partition(" ")
            if not kind:
                continue
            try:
                sms = gammu.DecodePDU(bytes.fromhex(hexpdu))
            except gammu.GSMError as e:
                print(f"cannot decode {kind} {hexpdu}: {e}", file=sys.stderr)
                return 2
            {"submit": submits, "report": reports, "deliver": delivers}[kind].append(sms)

    messages = []
    for group in gammu.LinkSMS([[s] for s in submits]):
        decoded = gammu.DecodeSMS(group) if len(group) > 1 else None
        if decoded and decoded.get("Entries"):
            text = "".join(e["Buffer"] or "" for e in decoded["Entries"])
        else:
            text = "".join(s["Text"] for s in group)
        messages.append({
            "number": group[0]["Number"],
            "text": text,
            "parts": len(group),
            "coding": group[0]["Coding"],
            "references": [s["UDH"]["ID8bit"] for s in group],
            "sequence": [s["UDH"]["PartNumber"] for s in group],
            "lengths": [s["Length"] for s in group],
        })

    out_reports = []
    for r in reports:
        out_reports.append({
            "reference": r["MessageReference"],
            "number": r["Number"],
            "status": r["DeliveryStatus"],
            "type": r["Type"],
            "discharge": r["DateTime"].isoformat() if r["DateTime"] else None,
        })
    out_delivered = []
    for d in delivers:
        udh = d["UDH"]
        concat = udh["AllParts"] > 0
        out_delivered.append({
            "number": d["Number"],
            "text": d["Text"].decode("latin-1") if isinstance(d["Text"], bytes) else d["Text"],
            "coding": d["Coding"],
            "reference": udh["ID8bit"] if concat else -1,
            "total": udh["AllParts"] if concat else 1,
            "sequence": udh["PartNumber"] if concat else 1,
        })
    json.dump({"messages": messages, "reports": out_reports, "delivered": out_delivered}, sys.stdout,
              ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
