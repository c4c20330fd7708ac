#!/usr/bin/python3
"""Decodes the PDUs a test recorded with an SMS library of its own (python-gammu),
so that the console's frames and status reports are checked by code that is not
the console's.

Input file, one PDU a line (hexadecimal, service-centre part first):
    submit <hex>   an SMS-SUBMIT frame as the modem received it
    report <hex>   an SMS-STATUS-REPORT
Output (JSON on standard output):
    {"messages": [{"number", "text", "parts", "coding", "references", "lengths"}],
     "reports": [{"reference", "number", "status", "discharge"}]}
Messages are the frames joined by their concatenation headers, in the order of
their first part. Exit status 2 when a PDU cannot be decoded.
"""
import json
import sys

import gammu


def main(path):
    submits, reports = [], []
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
            (submits if kind == "submit" else reports).append(sms)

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
    json.dump({"messages": messages, "reports": out_reports}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
