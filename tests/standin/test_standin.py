"""Checks of the local stand-in of the service, through its HTTP servers and its broker front."""
import base64
import datetime
import json
import os
import pathlib
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import unittest.mock
import urllib.parse
import urllib.request
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "standin"))

import ackjournal  # noqa: E402
import broker  # noqa: E402
import crypto  # noqa: E402
import httpbase  # noqa: E402
import pictures  # noqa: E402
from service import Service  # noqa: E402

TERMINAL_PATH = "/classSpace/module/terminal/terminal"


def post(url, fields, files=None):
    if files:
        boundary = "7cd4a6d158c"
        body = b""
        for name, value in fields.items():
            body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n").encode() \
                + value.encode("utf-8") + b"\r\n"
        for name, (filename, kind, data) in files.items():
            body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"; filename=\"{filename}\"\r\n"
                     f"Content-Type: {kind}\r\n\r\n").encode() + data + b"\r\n"
        body += f"--{boundary}--\r\n".encode()
        request = urllib.request.Request(url, body, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
    else:
        request = urllib.request.Request(url, urllib.parse.urlencode(fields).encode())
    with urllib.request.urlopen(request, timeout=10) as reply:
        return reply.read()


def get(url):
    with urllib.request.urlopen(url, timeout=10) as reply:
        return reply.read(), reply.headers.get("Content-Type")


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="standin-test-")
        self.start()

    def tearDown(self):
        self.service.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, reset=False):
        self.service = Service(self.folder, reset=reset)
        self.service.start()
        self.urls = self.service.addresses()

    def restart(self, reset=False):
        self.service.stop()
        self.start(reset)

    def command(self, _command, _token="", files=None, role="terminal", **fields):
        fields = {"commandtype": _command, "origin": "u53B65z6.2.5+rdiv_kpixpm", "extend": crypto.make_extend(_token),
                  **fields}
        return json.loads(post(self.urls[role] + TERMINAL_PATH, fields, files))

    def login(self, name, password="123456"):
        reply = self.command("login_sync", username=name, password=crypto.md5_upper(password), classid="0")
        self.assertEqual(reply["result"], 1, reply)
        return reply


class TerminalTest(ServiceTest):
    def test_sign_in_and_commands_follow_the_token_in_extend(self):
        self.assertEqual(self.command("login_sync", username="wanglaoshi", password=crypto.md5_upper("wrong"))["result"], 0)
        self.assertEqual(self.command("login_sync", username="nobody", password=crypto.md5_upper("123456"))["result"], 0)
        teacher = self.login("wanglaoshi")
        self.assertEqual((teacher["id"], teacher["type"], teacher["clazzname"]), (4711, 1, "三年级(2)班"))
        head, kind = get(teacher["headImageUrl_small"])
        self.assertTrue(head.startswith(b"\x89PNG"), kind)
        self.assertEqual(self.command("getscore", teacher["access_token"])["score"], 120)
        self.assertEqual(self.command("getscore", "")["result"], -10000)
        self.assertEqual(self.command("getscore", "not-a-token")["result"], -10000)
        self.assertEqual(self.command("no_such_command", teacher["access_token"])["result"], 0)
        # A garbled extend is no sign-in, and no fault.
        reply = json.loads(post(self.urls["terminal"] + TERMINAL_PATH, {"commandtype": "getscore", "extend": "zz"}))
        self.assertEqual(reply["result"], -10000)

    def test_every_command_of_the_shell_polls_answers(self):
        token = self.login("limingjz")["access_token"]
        self.assertEqual(self.command("getmaxid", token, sendorigin="a03")["result"], 1)
        self.assertTrue(self.command("iclass_push_history", token, sub_id="1", msgId="0", page_size="1")["list"])
        feed = self.command("getDynamicList", token, msgid="0", page_size="1", comment_page_size="1", type="0",
                            userId="5001")["dynamicList"]
        self.assertEqual(len(feed), 1)
        self.assertTrue(self.command("get_user_task_list", token, page_size="100", msgid="0")["msglist"])
        self.assertEqual(self.command("baidu_push_adddevicestotag", token, channelid="c", devicetype="4")["result"], 1)
        self.assertEqual(self.command("feedback", token, content="很好用")["result"], 1)
        self.assertEqual(self.command("modifyNickname", token, nickname="明妈")["code"], 0)
        self.assertEqual(self.login("limingjz")["nickname"], "明妈")
        # A parent's head picture also goes by the login name (chat bubbles ask for it so).
        self.assertTrue(get(self.urls["terminal"] + "/classSpace/upload/header/small/limingjz.jpg")[0]
                        .startswith(b"\x89PNG"))

    def test_password_change_and_reset_with_a_code(self):
        token = self.login("zhangyujz")["access_token"]
        self.assertEqual(self.command("setpwd", token, original_pwd=crypto.encode_des("bad"),
                                      new_pwd=crypto.encode_des("654321"))["result"], 0)
        self.assertEqual(self.command("setpwd", token, original_pwd=crypto.encode_des("123456"),
                                      new_pwd=crypto.encode_des("654321"))["result"], 1)
        self.login("zhangyujz", "654321")
        self.assertEqual(self.command("getdentify", username="zhangyujz", usertype="3")["result"], 1)
        with self.service.state.transaction() as db:
            code = db.execute("SELECT code FROM verification_codes").fetchone()["code"]
        self.assertEqual(self.command("send_pwd", dentify="000000" if code != "000000" else "111111",
                                      username="zhangyujz", usertype="3",
                                      newpassword=crypto.encode_des("777777"))["result"], 0)
        self.assertEqual(self.command("send_pwd", dentify=code, username="zhangyujz", usertype="3",
                                      newpassword=crypto.encode_des("777777"))["result"], 1)
        self.login("zhangyujz", "777777")

    def test_uploads_are_served_back(self):
        token = self.login("wanglaoshi")["access_token"]
        picture = bytes(range(256)) * 40 + b"\r\n--7cd4a6d158\r\n"  # binary, with a line like the boundary inside
        reply = self.command("send_avatar", token, files={"fileupload": ("avatar.jpg", "image/jpg", picture)})
        self.assertEqual(reply["result"], 1)
        self.assertEqual(get(reply["url"])[0], picture)
        # The chat attachment: signed, its reply enciphered.
        fields = {"commandtype": "sendMessageAttachment", "origin": "t33e27z23", "extend": crypto.make_extend(token)}
        body = post(self.urls["terminal"] + "/", {**fields, "sig": crypto.request_sig(fields)},
                    {"fileupload": ("audio.spx", "audio/spx", b"OggS voice")})
        plain = crypto.des3_cbc_decrypt(base64.b64decode(body), crypto.UPLOAD_REPLY_KEY)
        self.assertEqual(get(json.loads(plain)["path"])[0], b"OggS voice")
        with self.assertRaises(urllib.error.HTTPError):
            post(self.urls["terminal"] + "/", {**fields, "sig": "0" * 32}, {"fileupload": ("a.spx", "audio/spx", b"x")})

    def test_served_files_name_their_version_and_a_resume_of_another_version_gets_the_whole_file(self):
        token = self.login("wanglaoshi")["access_token"]

        def fetch(url, **headers):
            with urllib.request.urlopen(urllib.request.Request(url, headers=headers), timeout=10) as reply:
                return reply.status, reply.headers, reply.read()

        first = bytes(range(256)) * 40
        url = self.command("send_avatar", token, files={"fileupload": ("a.jpg", "image/jpg", first)})["url"]
        status, headers, _ = fetch(url)
        etag, modified = headers.get("ETag"), headers.get("Last-Modified")
        self.assertEqual(status, 200)
        self.assertTrue(etag and etag.startswith('"') and etag.endswith('"'), etag)
        self.assertTrue(modified and modified.endswith(" GMT"), modified)
        # The same version: the rest; another one named: the whole file.
        for if_range, expected in ((etag, (206, first[1000:])), (modified, (206, first[1000:])),
                                   ('"another"', (200, first))):
            status, _, body = fetch(url, Range="bytes=1000-", **{"If-Range": if_range})
            self.assertEqual((status, body), expected, if_range)
        # A new version of the file under the same address has a new tag.
        second = bytes(reversed(range(256))) * 40
        self.assertEqual(self.command("send_avatar", token, files={"fileupload": ("a.jpg", "image/jpg", second)})["url"],
                         url)
        status, headers, body = fetch(url, Range="bytes=1000-", **{"If-Range": etag})
        self.assertNotEqual(headers.get("ETag"), etag)
        self.assertEqual((status, body), (200, second))

    def test_bytes_changed_under_the_stored_name_get_a_new_tag_and_are_never_spliced(self):
        token = self.login("wanglaoshi")["access_token"]

        def fetch(url, **headers):
            with urllib.request.urlopen(urllib.request.Request(url, headers=headers), timeout=10) as reply:
                return reply.status, reply.headers.get("ETag"), reply.read()

        first = bytes(range(256)) * 40
        url = self.command("send_avatar", token, files={"fileupload": ("a.jpg", "image/jpg", first)})["url"]
        _, etag, _ = fetch(url)
        self.assertEqual(fetch(url, Range="bytes=1000-", **{"If-Range": etag}), (206, etag, first[1000:]))
        stored, _ = self.service.state.file_on_disk(urllib.parse.urlsplit(url).path)
        # The same size, other bytes, under the same name: rewritten in place, and written anew beside it and
        # moved over it, as a tool that saves a file whole does.
        for rewrite in ("in place", "moved over"):
            with self.subTest(rewrite):
                changed = bytes(reversed(range(256))) * 40 if rewrite == "in place" else bytes(10240)
                if rewrite == "in place":
                    with open(stored, "r+b") as out:
                        out.write(changed)
                else:
                    beside = stored.with_name(stored.name + ".new")
                    beside.write_bytes(changed)
                    os.replace(beside, stored)
                status, new_etag, body = fetch(url, Range="bytes=1000-", **{"If-Range": etag})
                self.assertNotEqual(new_etag, etag)
                self.assertEqual((status, body), (200, changed))
                # The tag stays while the bytes do.
                self.assertEqual(fetch(url, Range="bytes=1000-", **{"If-Range": new_etag}),
                                 (206, new_etag, changed[1000:]))
                etag = new_etag


class FeedTest(ServiceTest):
    def test_an_item_with_attachments_is_published_liked_commented_and_deleted(self):
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]
        picture = self.command("uploadAttachment", teacher, files={"fileupload": ("1.png", "image/png", b"\xff\xd8jpeg")},
                               length="", attachment_type="0")
        clip = self.command("uploadAttachment", teacher, files={"fileupload": ("2.spx", "audio/ogg", b"OggS clip")},
                            length='7"', attachment_type="1")
        self.assertEqual((picture["result"], clip["result"]), (1, 1), (picture, clip))
        self.assertEqual(self.command("uploadAttachment", teacher, files={"fileupload": ("3.spx", "audio/ogg", b"no")},
                                      attachment_type="1")["result"], 0)
        # Someone else's attachment id is not taken into an item.
        stolen = self.command("addDynamic", parent, content="", type="0", image_attachment_id=str(picture["file_id"]))
        self.assertEqual(stolen["result"], 0)
        self.assertEqual(self.command("addDynamic", teacher, content="  ", type="0")["result"], 0)
        reply = self.command("addDynamic", teacher, content="春游 & 野餐", type="0", sendorigin="a03",
                             image_attachment_id=str(picture["file_id"]), audio_attachment_id=str(clip["file_id"]))
        self.assertEqual(reply["result"], 1, reply)
        item = self.command("getDynamicList", parent, msgid="0", page_size="8", comment_page_size="20", type="0",
                            userId="5001")["dynamicList"][0]
        self.assertEqual((item["content"], item["audio_length"]), ("春游 & 野餐", '7"'))
        self.assertEqual(get(item["image_attachment"])[0], b"\xff\xd8jpeg")
        self.assertEqual(get(item["audio_attachment"])[0], b"OggS clip")
        self.assertEqual(self.command("likeDynamic", parent, dynamic_id=str(item["id"]), sendorigin="a03")["result"], 1)
        self.assertEqual(self.command("addDynamicComment", parent, dynamic_id=str(item["id"]), content="a+b&c")["result"], 1)
        item = self.command("getDynamicList", parent, msgid="0", page_size="8", comment_page_size="20", type="1",
                            userId="4711")["dynamicList"][0]
        self.assertEqual((item["like_flag"], item["commentList"][-1]["content"]), (1, "a+b&c"))
        self.assertEqual(self.command("delDynamic", parent, id=str(item["id"]))["result"], 0)
        self.assertEqual(self.command("delDynamic", teacher, id=str(item["id"]))["result"], 1)


class StateTest(ServiceTest):
    def test_a_family_school_message_reaches_both_boxes_and_survives_a_restart(self):
        month = time.strftime("%Y%m")
        teacher = self.login("wanglaoshi")["access_token"]
        sent = self.command("sendmsg", teacher, msgtype="2", sendid="4711", sendmode="0", recivid="5002,5003",
                            sendtime="2024-01-01 00:00:00", msgid="0", messagecontent="明天带彩笔 ✏️", issign="0")
        self.assertEqual(sent["result"], 1)
        self.restart()
        outbox = self.command("send_box", teacher, query_type="2", month=month, page_size="20", keystring="",
                              msgid="0")["msglist"]
        self.assertEqual(outbox[0]["content"], "明天带彩笔 ✏️")
        self.assertEqual(outbox[0]["receiver"], "张雨家长,陈曦家长")
        parent = self.login("chenxijz")["access_token"]
        inbox = self.command("receive_box", parent, query_type="2", month=month, page_size="20", keystring="",
                             msgid="0")["msglist"]
        self.assertIn("明天带彩笔 ✏️", [m["content"] for m in inbox])
        other = self.login("limingjz")["access_token"]
        inbox = self.command("receive_box", other, query_type="2", month=month, page_size="20", keystring="",
                             msgid="0")["msglist"]
        self.assertNotIn("明天带彩笔 ✏️", [m["content"] for m in inbox])
        self.restart(reset=True)
        teacher = self.login("wanglaoshi")["access_token"]
        outbox = self.command("send_box", teacher, query_type="2", month=month, page_size="20", keystring="",
                              msgid="0")["msglist"]
        self.assertNotIn("明天带彩笔 ✏️", [m["content"] for m in outbox])

    def test_the_servers_keep_their_ports_across_restarts_while_they_are_free(self):
        before = self.service.addresses()
        # A chat picture's address as the app stores it: the server's port in it.
        uploaded = json.loads(post(self.urls["chat"] + "/ClientAPI/uploadfile", {"fromid": "4711"},
                                   {"filedata": ("a.png", "image/png", b"\x89PNG picture")}))
        stored = self.urls["chat"] + "/" + uploaded["result"]
        self.restart()
        self.assertEqual(self.service.addresses(), before)
        self.assertEqual(get(stored)[0], b"\x89PNG picture")
        # A port taken meanwhile is given up for a free one; the others stay.
        self.service.stop()
        taken = socket.socket()
        taken.bind(("127.0.0.1", int(before["terminal"].rsplit(":", 1)[1])))
        taken.listen()
        try:
            self.start()
            after = self.service.addresses()
            self.assertNotEqual(after["terminal"], before["terminal"])
            self.assertEqual(after["content"], before["content"])
            self.assertEqual(after["broker"], before["broker"])
            self.assertEqual(self.login("wanglaoshi")["result"], 1)
        finally:
            taken.close()

    def test_a_parents_reply_reaches_the_teachers_inbox_and_boxes_page_and_search(self):
        month = time.strftime("%Y%m")
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]

        def box(token, command, **more):
            fields = {"query_type": "2", "month": month, "page_size": "20", "keystring": "", "msgid": "0", **more}
            return self.command(command, token, **fields)["msglist"]

        # The parent answers the teacher's message as the reply screen does.
        received = box(parent, "receive_box")
        asked = next(m for m in received if m["sendername"] == "王芳")
        sent = self.command("sendmsg", parent, msgtype="8", sendid="5001", sendmode="0", recivid=asked["senderid"],
                            sendtime="2024-01-01 00:00:00", msgid="0", messagecontent="收到，谢谢王老师😀", issign="0")
        self.assertEqual(sent["result"], 1, sent)
        inbox = box(teacher, "receive_box")
        self.assertEqual(inbox[0]["content"], "收到，谢谢王老师😀")
        self.assertEqual(inbox[0]["sendername"], "李明家长")
        self.assertEqual(box(teacher, "receive_box", keystring="谢谢王老师")[0]["msg_id"], inbox[0]["msg_id"])
        self.assertEqual(box(teacher, "receive_box", keystring="没有这句话"), [])

        # Pages follow the last message shown.
        for n in range(5):
            self.command("sendmsg", teacher, msgtype="2", sendid="4711", sendmode="0", recivid="5001",
                         sendtime="2024-01-01 00:00:00", msgid="0", messagecontent=f"第{n}条", issign="0")
        first = box(teacher, "send_box", page_size="3")
        second = box(teacher, "send_box", page_size="3", msgid=first[-1]["msg_id"])
        self.assertEqual([m["content"] for m in first], ["第4条", "第3条", "第2条"])
        self.assertEqual(second[0]["content"], "第1条")
        self.assertFalse({m["msg_id"] for m in first} & {m["msg_id"] for m in second})

        # A favourite is kept once and taken out once; the report is stored.
        msg_id = inbox[0]["msg_id"]
        fav = dict(msg_id=msg_id, msg_type="", send_id="0", send_name="王芳", send_content="x", send_date="",
                   student_id="0")
        self.assertEqual(self.command("fav_msg", teacher, **fav)["result"], 1)
        self.assertEqual(self.command("fav_msg", teacher, **fav)["result"], 0)
        self.assertEqual(self.command("cancelfav_msg", teacher, msg_id=msg_id)["result"], 1)
        self.assertEqual(self.command("cancelfav_msg", teacher, msg_id=msg_id)["result"], 0)
        self.assertEqual(self.command("feedback", teacher, content=f" msgType:8 commandType: msgId:{msg_id}")["result"], 1)

    def test_chat_groups_change_the_group_lists(self):
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]
        groups = lambda token: [g["name"] for g in self.command("iclass_group_list", token, type="0")["list"]]  # noqa
        self.assertEqual(groups(teacher), ["三年级(2)班"])
        created = self.command("iclass_group_creatlimit", teacher, name="家委会 👪", desc="", token=teacher)
        self.assertEqual(created["value"], "成功")
        self.assertEqual(groups(teacher), ["三年级(2)班", "家委会 👪"])
        candidates = self.command("iclass_group_caninviteusers", teacher, groupid=created["id"])["list"]
        self.assertEqual([c["userid"] for c in candidates], ["5001", "5002", "5003"])
        self.assertEqual(self.command("iclass_group_invitelimit", teacher, groupid=created["id"], userid="5001",
                                      username="李明家长")["code"], "0")
        self.assertEqual(groups(parent), ["三年级(2)班", "家委会 👪"])
        self.assertEqual(self.command("iclass_group_quitegrouplimit", parent, groupid="3301", userid="5001")["code"], "2")
        self.assertEqual(self.command("iclass_group_quitegrouplimit", parent, groupid=created["id"],
                                      userid="5001")["code"], "0")
        self.assertEqual(groups(parent), ["三年级(2)班"])
        self.assertEqual(self.command("iclass_group_dissolvelimit", teacher, id=created["id"])["value"], "成功")
        self.assertEqual(groups(teacher), ["三年级(2)班"])


class FamilySchoolTest(ServiceTest):
    """The family-school commands, with the replies the app's screens read."""

    def box(self, token, command, query_type, keystring=""):
        return self.command(command, token, query_type=query_type, month=time.strftime("%Y%m"), page_size="25",
                            keystring=keystring, msgid="0")["msglist"]

    def send(self, token, msgtype, recivid, text):
        reply = self.command("sendmsg", token, msgtype=msgtype, sendid="0", sendmode="0", recivid=recivid,
                             sendtime=time.strftime("%Y-%m-%d %H:%M:%S"), msgid="0", messagecontent=text, issign="0")
        self.assertEqual(reply["result"], 1, reply)

    def test_the_message_type_names_the_box(self):
        teacher = self.login("wanglaoshi")["access_token"]
        zhang = self.login("zhangyujz")["access_token"]
        # (sender, msgtype, receivers, text, whose inbox, the box it is in)
        cases = [(teacher, "2", "5002,5003", "周五春游 🚌", zhang, "2"),
                 (teacher, "2", "5002", "张雨今天表现很好", zhang, "2"),
                 (teacher, "1", "5002,5003", "下周一升旗仪式", zhang, "1"),
                 (zhang, "8", "4711", "王老师好，张雨明天请假", teacher, "2"),
                 (teacher, "7", "5002", "收到，已准假", zhang, "2")]
        for sender, msgtype, receivers, text, reader, box in cases:
            with self.subTest(text=text):
                self.send(sender, msgtype, receivers, text)
                other = "1" if box == "2" else "2"
                self.assertIn(text, [m["content"] for m in self.box(reader, "receive_box", box)])
                self.assertNotIn(text, [m["content"] for m in self.box(reader, "receive_box", other)])
                self.assertIn(text, [m["content"] for m in self.box(sender, "send_box", box)])
        sent = self.box(teacher, "send_box", "2", keystring="春游")
        self.assertEqual([m["content"] for m in sent], ["周五春游 🚌"])
        entry = sent[0]
        self.assertEqual((entry["sendUserId"], entry["senderid"], entry["sendername"]), ("4711", "4711", "王芳"))
        report = self.command("send_box_report", teacher, role="community", timestamp=entry["timestamp"],
                              msg_id=entry["msg_id"])
        self.assertEqual([r["receiver"] for r in report["list"]], ["张雨家长", "陈曦家长"])
        self.assertEqual(self.command("send_box_report", zhang, timestamp="", msg_id=entry["msg_id"])["list"], [])
        self.assertEqual(self.command("sendmsg", teacher, msgtype="2", recivid="999999", messagecontent="x")["result"], 0)
        self.assertEqual(self.command("receive_box", "", query_type="2", month="202401")["result"], -10000)

    def test_five_family_numbers_and_a_dial(self):
        token = self.login("limingjz")["access_token"]
        for position in range(2, 6):
            reply = self.command("editteacherfamiliaritynumber", token, position=str(position), tel=f"1390000000{position}",
                                 name=f"亲人{position} 👵", type="0")
            self.assertEqual(reply["result"], 1, reply)
        for position in ("0", "6", "x"):
            reply = self.command("editteacherfamiliaritynumber", token, position=position, tel="13900000009",
                                 name="多一个", type="0")
            self.assertEqual(reply["result"], 0, position)
        numbers = self.command("query_familiarity_number", token)["qqlist"]
        self.assertEqual([n["number"] for n in numbers], ["1", "2", "3", "4", "5"])
        self.assertEqual(numbers[4], {"dn": "13900000005", "isYd": "1", "number": "5", "relation": "亲人5 👵"})
        self.assertEqual(self.command("editteacherfamiliaritynumber", token, position="5", tel="13900000005",
                                      name="亲人5 👵", type="1")["result"], 1)
        self.assertEqual(len(self.command("query_familiarity_number", token)["qqlist"]), 4)
        # A placed call answers 0, a refused one anything else.
        self.assertEqual(self.command("teacher_p2p_dial", token, tel="13900000002", studentid="0")["result"], 0)
        refused = self.command("teacher_p2p_dial", token, tel="139-0000", studentid="0")
        self.assertNotIn(refused["result"], (0, -10000))
        self.assertTrue(refused["desc"])

    def test_family_school_favourites_are_in_the_one_favourites_list(self):
        token = self.login("limingjz")["access_token"]
        inbox = self.box(token, "receive_box", "2")
        wanted = next(m for m in inbox if "康复" in m["content"])

        def favourites(keyword=""):
            return self.command("iclass_favorite_list", token, currentuserid="5001", keyword=keyword)["favoritelist"]

        fav = dict(msg_id=wanted["msg_id"], msg_type=wanted["msg_type"], send_id="0", send_name=wanted["sendername"],
                   send_content=wanted["content"], send_date=wanted["timestamp"], student_id="0")
        self.assertEqual(self.command("fav_msg", token, **fav)["result"], 1)
        again = self.command("fav_msg", token, **fav)  # kept once
        self.assertEqual((again["result"], again["desc"]), (0, "该信息已收藏"))
        self.assertEqual(self.command("iclass_favorite_add", token, currentuserid="5001", content="群里的通知 📌",
                                      id="4711")["result"], 1)
        self.assertEqual(self.command("fav_msg", token, msg_id="999999")["result"], 0)
        listed = favourites()
        self.assertEqual([f["content"] for f in listed], ["群里的通知 📌", wanted["content"]])
        self.assertEqual((listed[1]["content_user_name"], listed[1]["content_user_id"]), ("王芳", "4711"))
        # The search keeps what holds the words, and only that.
        self.assertEqual([f["content"] for f in favourites("康复")], [wanted["content"]])
        self.assertEqual([f["content"] for f in favourites("📌")], ["群里的通知 📌"])
        self.assertEqual(favourites("没有这句话"), [])
        # Another user's list is their own.
        other = self.login("zhangyujz")["access_token"]
        self.assertEqual(self.command("iclass_favorite_list", other, currentuserid="5002", keyword="")["favoritelist"], [])
        # Removed by the message, or from the list; then it can be kept again.
        self.assertEqual(self.command("cancelfav_msg", token, msg_id=wanted["msg_id"])["result"], 1)
        self.assertEqual(self.command("cancelfav_msg", token, msg_id=wanted["msg_id"])["result"], 0)
        self.assertEqual([f["content"] for f in favourites()], ["群里的通知 📌"])
        self.assertEqual(self.command("fav_msg", token, **fav)["result"], 1)
        kept = next(f for f in favourites() if f["content"] == wanted["content"])
        self.assertEqual(self.command("iclass_favorite_del", token, currentuserid="5001", favoriteid=kept["id"])["code"], 0)
        self.assertEqual([f["content"] for f in favourites()], ["群里的通知 📌"])
        self.assertEqual(self.command("cancelfav_msg", token, msg_id=wanted["msg_id"])["result"], 0)
        self.assertEqual(self.command("fav_msg", token, **fav)["result"], 1)
        self.assertEqual(len(favourites("康复")), 1)

    def test_the_picker_groups_for_each_kind(self):
        teacher = self.login("wanglaoshi")["access_token"]
        parents = self.command("getgroupinfo", teacher, type="2", grouptype="0", groupid="0")
        self.assertEqual(parents["result"], 1)
        group = parents["groupList"][0]
        self.assertEqual((group["group_id"], group["group_name"], group["group_members_count"]),
                         ("3301", "三年级(2)班家长", "3"))
        self.assertEqual([(m["id"], m["name"], m["order_status"]) for m in group["group_members"]],
                         [("5001", "李明家长", "0"), ("5002", "张雨家长", "0"), ("5003", "陈曦家长", "0")])
        parent = self.login("chenxijz")["access_token"]
        teachers = self.command("getgroupinfo", parent, type="2", grouptype="0", groupid="0")["groupList"]
        self.assertEqual([m["name"] for m in teachers[0]["group_members"]], ["王芳"])


class RewardsTest(ServiceTest):
    def test_a_days_sign_in_is_kept_per_user_and_survives_a_restart(self):
        today = datetime.date.today()
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]
        month = {"year": str(today.year), "month": str(today.month)}
        self.assertEqual(self.command("is_sign", teacher)["result"], 0)
        self.assertEqual(self.command("get_sign_date", teacher, **month)["msglist"], [])
        signed = self.command("sign_submit", teacher, mood="2", content="快捷签到", sendorigin="a01")
        self.assertEqual(signed["result"], 1, signed)
        self.assertEqual(self.command("sign_submit", teacher, mood="2", content="快捷签到")["result"], 0)
        self.restart()
        self.assertEqual(self.command("is_sign", teacher)["result"], 1)
        self.assertEqual(self.command("get_sign_date", teacher, **month)["msglist"], [today.isoformat()])
        # Another user, another month, a month that does not read: nothing signed.
        self.assertEqual(self.command("is_sign", parent)["result"], 0)
        self.assertEqual(self.command("get_sign_date", parent, **month)["msglist"], [])
        self.assertEqual(self.command("get_sign_date", teacher, year=str(today.year - 1),
                                      month=str(today.month))["msglist"], [])
        self.assertEqual(self.command("get_sign_date", teacher, year="x", month="13")["msglist"], [])
        self.assertEqual(self.command("is_sign", "")["result"], -10000)

        # The sign-in counts toward the sign-in task and its action.
        tasks = self.command("get_user_task_list", teacher, page_size="100", msgid="0")["msglist"]
        sign_task = next(t for t in tasks if t["taskName"] == "每日签到满7天")
        self.assertEqual((sign_task["finishActionNum"], sign_task["totalActionNum"]), (1, 7))
        actions = self.command("get_action_list", teacher, taskid=sign_task["taskid"])["msglist"]
        self.assertEqual([(a["actionName"], a["finishTimes"], a["times"]) for a in actions], [("签到", 1, 7)])

    def test_the_gift_box_counts_finished_tasks_and_the_history_lists_exchanges(self):
        token = self.login("limingjz")["access_token"]
        box = self.command("get_gift_box", token, award_type="2")
        self.assertEqual((box["data_remaining"], box["data_usage"], box["data"]), ("0", "0", "0"))
        self.assertEqual(self.command("get_exchange_list", token, page_size="20", msgid="0")["msglist"], [])
        awards = self.command("get_data_config_list", token)["msglist"]
        self.assertEqual([a["data"] for a in awards], ["30", "50", "100"])
        self.assertTrue(self.command("is_task", token, page_size="30", msg_id="0")["msglist"])

        # The seeded teacher finished two tasks (70 MB) and exchanged 30 MB of it, newest first.
        teacher = self.login("wanglaoshi")["access_token"]
        box = self.command("get_gift_box", teacher, award_type="2")
        self.assertEqual((box["data_remaining"], box["data_usage"], box["data"]), ("40", "30", "70"))
        history = self.command("get_exchange_list", teacher, role="terminal", page_size="20", msgid="0")["msglist"]
        self.assertEqual([e["data_usage"] for e in history], ["20", "10"])
        self.assertRegex(history[0]["exchange_date"], r"^\d{4}-\d{2}-\d{2}$")
        self.assertRegex(history[0]["exchange_time"], r"^\d{2}:\d{2}:\d{2}$")

    def test_positions_answer_the_children_of_the_user_the_sig_names(self):
        def positions(path, text):
            padded = text.encode().ljust(16, b" ")
            sig = crypto.des_ecb_encrypt(padded, b"vzpos\0\0\0").hex()
            body, _ = get(self.urls["positions"] + path + "?sig=" + sig)
            return json.loads(body)

        current = positions("/api/getpositions", "5001")
        self.assertEqual([(p["child_name"], p["child_id"]) for p in current], [("李明", 9001)])
        history = positions("/api/getchildpositions", "5001")
        self.assertEqual(len(history), 3)
        self.assertEqual(history[-1]["reportDate"], current[0]["reportDate"])
        self.assertEqual(positions("/api/getpositions", "4711"), [])
        with self.assertRaises(urllib.error.HTTPError) as refused:
            get(self.urls["positions"] + "/api/getpositions?sig=zz")
        self.assertEqual(refused.exception.code, 403)


class OtherServersTest(ServiceTest):
    def test_community_grant_and_signed_user_fetch(self):
        grant = {"username": "wanglaoshi", "password": "123456", "client_secret": "6B3F0D7A2C9E4815F0A7D3B6C2E91F58",
                 "client_id": "5082736419046", "grant_type": "password", "user_type": "1"}
        query = urllib.parse.urlencode({k: v for k, v in grant.items() if k not in ("password", "client_secret")})
        with self.assertRaises(urllib.error.HTTPError):
            post(self.urls["community"] + "/oauth/token?&" + query, {**grant, "password": "bad"})
        token = json.loads(post(self.urls["community"] + "/oauth/token?&" + query, grant))["access_token"]
        fields = {"sig": crypto.md5_upper(f"v=1.0access-token={token}pic="), "access_token": token, "v": "1.0",
                  "pic": ""}
        address = self.urls["community"] + "/api/account.getLoggedInUser?" + urllib.parse.urlencode(fields)
        user = json.loads(get(address + "&" + urllib.parse.urlencode(fields))[0])
        self.assertEqual((user["name"], user["clazz"][0]["remote_id"]), ("王芳", 3301))
        with self.assertRaises(urllib.error.HTTPError):
            get(address.replace(fields["sig"], "0" * 32))

    def test_content_lists_and_pages(self):
        entries = json.loads(post(self.urls["content"] + "/cms/client/getimagelist/",
                                  {"topic_id": "1386209", "site_id": "1000960", "pages": "1", "page_size": "25"}))
        self.assertEqual(entries["msglist"][0]["msg_title"], "2.5.0 版本更新")
        page, kind = get(entries["msglist"][0]["msg_url"])
        self.assertIn("2.5.0 版本更新", page.decode("utf-8"))
        lookup = json.loads(get(self.urls["store"] + "/cn/lookup?id=1013275468")[0])
        self.assertEqual(lookup["results"][0]["version"], "2.5.0")

    def test_the_messages_tab_banner_lists_the_seeded_items_with_served_pictures(self):
        # The form the messages tab sends for its banner.
        entries = json.loads(post(self.urls["content"] + "/cms/client/getimagelist/",
                                  {"topic_id": "1174517", "site_id": "1000960", "page_size": "5", "pages": "0"}))
        self.assertEqual([e["msg_title"] for e in entries["msglist"]],
                         ["春季开学安全提示", "家校共育讲座报名", "读书月活动启动"])
        for entry in entries["msglist"]:
            picture, kind = get(entry["msg_image"])
            self.assertTrue(picture.startswith(b"\x89PNG"), entry["msg_image"])
            page, kind = get(entry["msg_url"])
            self.assertIn(entry["msg_title"], page.decode("utf-8"))

    def test_news_topics_page_through_articles_with_served_pictures(self):
        content = self.urls["content"]
        topics = json.loads(post(content + "/cms/client/gettopiclist/", {"keystring": "", "site_id": "1000960",
                                                                          "page_size": "25", "pages": "1"}))
        self.assertEqual(len(topics["msglist"]), 8)
        self.assertEqual(topics["msglist"][0], {"topic_id": 1000990, "topic_title": "新闻综合"})

        def page(number):
            return json.loads(post(content + "/cms/client/gettopicinfolist", {
                "topic_id": "1000990", "site_id": "1000960", "page_size": "25", "pages": str(number)}))["msglist"]
        pages = [page(n) for n in (1, 2, 3, 4)]
        self.assertEqual([len(p) for p in pages], [25, 25, 10, 0], "a short last page, then nothing")
        ids = [a["msg_id"] for p in pages for a in p]
        self.assertEqual(len(set(ids)), 60)

        detail = json.loads(post(content + "/cms/client/getinfodetail", {"msg_id": ids[0], "site_id": "1000960"}))
        self.assertIn("&nbsp;", detail["info_content"])
        self.assertTrue(detail["info_image"].startswith("null/upload/"))
        picture, kind = get(content + "/" + detail["info_image"].replace("null", "cms", 1))
        self.assertEqual(picture[:4], b"\x89PNG")
        plain = json.loads(post(content + "/cms/client/getinfodetail", {"msg_id": ids[1], "site_id": "1000960"}))
        self.assertIsNone(plain["info_image"])
        missing = json.loads(post(content + "/cms/client/getinfodetail", {"msg_id": "1", "site_id": "1000960"}))
        self.assertEqual(missing["result"], 0)

    def test_kit_http_api(self):
        chat = self.urls["chat"]
        account = "1023_limingjz"
        good = crypto.kit_userpwd(crypto.chat_password("limingjz"), account)
        self.assertNotEqual(json.loads(post(chat + "/ClientAPI/checkuserpwd", {"account": account, "userpwd": "x"}))
                            ["result"], 0)
        signed = json.loads(post(chat + "/ClientAPI/checkuserpwd", {"account": account, "userpwd": good,
                                                                     "deviceno": "d", "devicetype": "0",
                                                                     "devicetoken": "", "nobadge": "1"}))
        self.assertEqual((signed["result"], signed["userid"], signed["identification"], signed["prefix"]),
                         (0, 5001, "1023_5001", ""))
        self.assertGreater(json.loads(post(chat + "/ClientAPI/gettime", {}))["time"], 1_600_000_000)
        uploaded = json.loads(post(chat + "/ClientAPI/uploadfile", {"filename": "p.jpg", "randomfile": "1",
                                                                    "fromid": "5001"},
                                   {"filedata": ("p.jpg", "image/jpg", b"\xff\xd8picture")}))
        self.assertEqual(get(f"{chat}/{uploaded['result']}")[0], b"\xff\xd8picture")
        self.assertEqual(json.loads(post(chat + "/ClientAPI/cancellationuserinfo", {"userid": "5001"}))["result"], 0)


    def test_web_socket_chat_uploads_and_group_calls(self):
        chat = self.urls["chat"]
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]
        fields = {"token": teacher, "v": "1.0", "contentType": "audio"}
        uploaded = json.loads(post(chat + "/attachment/upload", fields, {"file": ("audio.spx", "audio/spx", b"OggS..")}))
        self.assertEqual(uploaded["code"], "0")
        self.assertEqual(get(uploaded["url"])[0], b"OggS..")
        refused = json.loads(post(chat + "/attachment/upload", {**fields, "token": "nobody"},
                                  {"file": ("pic.jpg", "image/jpg", b"\xff\xd8")}))
        self.assertEqual(refused["code"], "-1")

        created = self.command("iclass_group_creatlimit", teacher, name="兴趣小组", desc="", token=teacher)
        self.command("iclass_group_invitelimit", teacher, groupid=created["id"], userid="5001", username="李明家长")
        quit_class = json.loads(post(chat + "/group/quitegrouplimit", {"userid": "limingjz", "groupid": "3301",
                                                                        "token": parent}))
        self.assertEqual(quit_class["code"], "2")
        quit_group = json.loads(post(chat + "/group/quitegrouplimit", {"userid": "limingjz", "groupid": created["id"],
                                                                        "token": parent}))
        self.assertEqual((quit_group["code"], quit_group["value"]), ("0", "成功"))
        self.assertEqual(json.loads(post(chat + "/group/dissolvelimit", {"id": created["id"], "token": parent}))["code"],
                         "1")
        self.assertEqual(json.loads(post(chat + "/group/dissolvelimit", {"id": created["id"], "token": teacher})),
                         {"code": "0", "value": "成功"})
        self.assertEqual(json.loads(post(chat + "/group/dissolvelimit", {"id": created["id"], "token": "x"}))["code"],
                         "-1")


class AppCentreTest(ServiceTest):
    def test_the_app_list_counts_launches_and_hands_out_tokens(self):
        token = self.login("limingjz")["access_token"]
        apps = self.command("getspecialapp", token, advice="I", province="")["applist"]
        self.assertEqual([a["appname"] for a in apps][:3], ["作业助手", "英语听读", "益智游戏"])
        self.assertEqual({k for a in apps for k in a}, {"appid", "appname", "appicon", "appurl", "apppackagename",
                                                        "urlcheme", "sortNo", "recommend", "hit", "openCity"})
        web = next(a for a in apps if a["appname"] == "作业助手")
        self.assertEqual((web["apppackagename"], web["recommend"]), ("html", 1))
        self.assertTrue(get(web["appicon"])[0].startswith(b"\x89PNG"))
        native = next(a for a in apps if a["apppackagename"] != "html" and a["recommend"] == 0)
        self.assertIn("?", native["appurl"])  # a download address that has a query already
        self.assertTrue(native["urlcheme"].startswith("zy"))
        # Launch counts and tokens go to the community server; both are kept.
        self.assertEqual(self.command("app_hit", token, role="community", appId=web["appid"])["result"], 1)
        self.assertEqual(self.command("app_hit", token, role="community", appId="999")["result"], 0)
        self.assertEqual(self.command("app_hit", "", role="community", appId=web["appid"])["result"], -10000)
        first = self.command("and_get_token", token, role="community")
        second = self.command("and_get_token", token, role="community")
        self.assertEqual(first["result"], 1)
        self.assertNotEqual(first["token"], second["token"])
        self.restart()
        apps = self.command("getspecialapp", token, advice="I", province="")["applist"]
        self.assertEqual(next(a for a in apps if a["appid"] == web["appid"])["hit"], web["hit"] + 1)
        with self.service.state.transaction() as db:
            self.assertEqual(db.execute("SELECT COUNT(*) FROM app_tokens").fetchone()[0], 2)

    def test_the_web_app_greets_whom_it_was_opened_for_and_keeps_notes(self):
        token = self.login("limingjz")["access_token"]
        apps = self.command("getspecialapp", token, advice="I", province="")["applist"]
        home = next(a for a in apps if a["appname"] == "作业助手")["appurl"]
        page = get(home + "?userid=4711&usertype=1")[0].decode("utf-8")
        self.assertIn("data-who='王芳'", page)
        self.assertIn("href='today.html?userid=4711&amp;usertype=1'", page)
        # A parent's login name travels enciphered, Base64 escaped in the query.
        cipher = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", b"ZkVnRbTsYpMdLqWe".hex(),
                                 "-iv", b"9283746150392817".hex(), "-a", "-A"], input=b"limingjz",
                                capture_output=True, check=True).stdout.decode().strip()
        query = urllib.parse.urlencode({"userid": cipher, "usertype": "3"})
        self.assertIn("data-who='李明家长'", get(home + "?" + query)[0].decode("utf-8"))
        self.assertIn("data-who=''", get(home + "?userid=bm90IGEgY2lwaGVy&usertype=3")[0].decode("utf-8"))
        self.assertIn("今日作业", get(home.replace("index", "today") + "?" + query)[0].decode("utf-8"))
        done = post(home.replace("index", "submit"), {"userid": cipher, "usertype": "3", "note": "已完成 <b>✓</b>"})
        self.assertIn("已提交", done.decode("utf-8"))
        self.assertIn("李明家长：已完成 &lt;b&gt;✓&lt;/b&gt;", get(home)[0].decode("utf-8"))
        game, kind = get(self.urls["terminal"] + "/classSpace/game/index.jsp")
        self.assertIn("<title>益智游戏</title>", game.decode("utf-8"))
        self.assertTrue(kind.startswith("text/html"))


class AlbumsTest(ServiceTest):
    def grant(self, name):
        grant = {"username": name, "password": "123456", "client_secret": "6B3F0D7A2C9E4815F0A7D3B6C2E91F58",
                 "client_id": "5082736419046", "grant_type": "password"}
        return json.loads(post(self.urls["community"] + "/oauth/token", grant))["access_token"]

    def api(self, method, token, sig_base, **fields):
        fields = {"access_token": token, "v": "1.0", "sig": crypto.md5_upper(sig_base), **fields}
        return json.loads(get(self.urls["community"] + "/api/" + method + "?" + urllib.parse.urlencode(fields))[0])

    def test_upload_comment_and_delete_are_kept(self):
        teacher = self.login("wanglaoshi")["access_token"]
        parent = self.login("limingjz")["access_token"]
        albums = self.command("getalbums", teacher, type="1", id="4711", page_size="25", msgid="0")["msglist"]
        self.assertEqual([a["name"] for a in albums], ["手工课", "运动会", "春游"])
        made = self.command("addclazzalbum", teacher, album_name="秋游", clazz_id="3301", sendorigin="I01")
        self.assertEqual(made["result"], 1, made)
        self.assertEqual(self.command("getalbums", parent, msgid="0", page_size="20")["msglist"][0]["name"], "秋游")
        self.assertEqual(self.command("addclazzalbum", teacher, album_name=" ")["result"], 0)
        aid = str(albums[0]["aid"])
        picture, kind = get(albums[0]["url"])
        self.assertTrue(picture.startswith(b"\x89PNG"), kind)
        jpeg = b"\xff\xd8\xff\xe0" + b"0" * 64
        fields = {"id": "4711", "album_id": aid, "username": "王芳", "caption": "新照片 & 100% 😀", "aid": aid,
                  "type": "1", "sendorigin": "a03"}
        sent = self.command("send_photo", teacher, files={"fileupload": ("7.png", "image/jpeg", jpeg)}, role="community",
                            **fields)
        self.assertEqual(sent["result"], 1, sent)
        refused = self.command("send_photo", teacher, files={"fileupload": ("7.png", "image/jpeg", b"<html>")},
                               role="community", **fields)
        self.assertEqual(refused["result"], 0)
        photos = self.command("getalbumsdetail", parent, type="1", id="5001", page_size="25", msgid="0",
                              aid=aid)["msglist"]
        self.assertEqual(photos[0]["caption"], "新照片 & 100% 😀")
        self.assertEqual(get(photos[0]["url_large"])[0], jpeg)
        pid = photos[0]["pid"]
        reply = self.command("addalbumcomment", parent, type="1", sendorigin="a03", content="好看 +1", photo_id=pid,
                             username="李明家长", userid="4711")
        self.assertEqual(reply["result"], 1, reply)
        self.assertEqual(self.command("addalbumcomment", parent, content="   ", photo_id=pid)["result"], 0)
        comments = self.command("getalbumcomment", teacher, photo_id=pid, aid=aid, type="1", msgid="0",
                                page_size="25")["msglist"]
        self.assertEqual([(c["username"], c["text"]) for c in comments], [("李明家长", "好看 +1")])
        # Only the uploader (or the album's owner) deletes.
        self.assertEqual(self.command("delete_photo", parent, role="community", album_id=aid, photo_id=pid)["result"], 0)
        self.assertEqual(self.command("delete_photo", teacher, role="community", album_id=aid, photo_id=pid)["result"], 1)
        self.restart()
        photos = self.command("getalbumsdetail", teacher, aid=aid, msgid="0")["msglist"]
        self.assertNotIn(pid, [p["pid"] for p in photos])

    def test_photos_and_comments_page_by_the_last_id(self):
        teacher = self.login("wanglaoshi")["access_token"]
        albums = self.command("getalbums", teacher, msgid="0", page_size="20", clazz_id="3301")["msglist"]
        aid = str(next(a["aid"] for a in albums if a["name"] == "春游"))
        jpeg = b"\xff\xd8\xff\xe0" + b"2" * 16
        for n in range(20):
            sent = self.command("send_photo", teacher, files={"fileupload": ("pic.jpg", "image/jpg", jpeg)},
                                caption=f"第{n}张", aid=aid, clazz_id="3301", username="王芳", sendorigin="I01")
            self.assertEqual(sent["result"], 1, sent)
        pages, msgid = [], "0"
        while True:
            page = self.command("getalbumsdetail", teacher, msgid=msgid, page_size="20", clazz_id="3301", aid=aid,
                                pids="", sendorigin="I01")["msglist"]
            if not page:
                break
            pages.append([p["pid"] for p in page])
            msgid = page[-1]["pid"]
        self.assertEqual([len(p) for p in pages], [20, 3])
        pids = [pid for page in pages for pid in page]
        self.assertEqual(len(set(pids)), 23, "no photo twice")
        self.assertEqual(pids, sorted(pids, key=int, reverse=True))
        photo = pids[-1]
        for n in range(21):
            self.assertEqual(self.command("addalbumcomment", teacher, photo_id=photo, content=f"评论{n}",
                                          username="王芳", sendorigin="I01")["result"], 1)
        first = self.command("getalbumcomment", teacher, photo_id=photo, aid=aid, msgid="0", page_size="20")["msglist"]
        rest = self.command("getalbumcomment", teacher, photo_id=photo, aid=aid, msgid=first[-1]["comment_id"],
                            page_size="20")["msglist"]
        self.assertEqual((len(first), len(rest)), (20, 2))
        self.assertEqual(first[0]["text"], "评论20")
        self.assertEqual(rest[-1]["text"], "拍得真好看！")
        self.restart()
        again = self.command("getalbumcomment", teacher, photo_id=photo, aid=aid, msgid="0", page_size="20")["msglist"]
        self.assertEqual([c["comment_id"] for c in again], [c["comment_id"] for c in first])

    def test_signed_album_calls(self):
        token = self.grant("wanglaoshi")
        made = self.api("photo.addalbum", token, f"v=1.0access-token={token}description=我的name=私人",
                        description="我的", name="私人")
        self.assertEqual(made["result"], 1, made)
        aid = made["aid"]
        listed = self.api("photo.get", token, f"uid=4711v=1.0aid={aid}pidspage=1access-token={token}", aid=aid,
                          pids="", page=1)
        self.assertEqual(listed, [])
        pid = self.command("getalbumsdetail", self.login("wanglaoshi")["access_token"], aid="1")["msglist"][0]["pid"]
        content = "a&b=c +1"
        added = self.api("photo.addComment", token, f"v=1.0access_token={token}photo_id{pid}uid=4711content={content}",
                         photo_id=pid, uid="4711", content=content)
        self.assertEqual(added["result"], 1, added)
        comments = self.api("photo.getComments", token, f"v=1.0access-token={token}photo_id{pid}uid=4711",
                            photo_id=pid, uid="4711")
        self.assertEqual(comments[0]["text"], content)
        self.assertEqual(comments[0]["user"]["name"], "王芳")
        with self.assertRaises(urllib.error.HTTPError):
            self.api("photo.get", token, f"uid=9999v=1.0aid={aid}pidspage=1access-token={token}", aid=aid, pids="",
                     page=1)

    def test_a_page_growing_by_fifteen_reaches_past_the_default_size(self):
        teacher = self.login("wanglaoshi")["access_token"]
        aid = str(self.command("getalbums", teacher, msgid="0", page_size="15")["msglist"][0]["aid"])
        jpeg = b"\xff\xd8\xff\xe0" + b"2" * 16
        for number in range(40):
            sent = self.command("send_photo", teacher, files={"fileupload": ("upload.jpg", "image/jpg", jpeg)},
                                aid=aid, caption=f"第{number}张", sendorigin="a03")
            self.assertEqual(sent["result"], 1, sent)
        pages = [self.command("getalbumsdetail", teacher, aid=aid, pids="", msgid="0",
                              page_size=str(15 * page))["msglist"] for page in (1, 2, 3)]
        self.assertEqual([len(p) for p in pages], [15, 30, 42])
        # Each larger page starts with the smaller one: the newest first.
        self.assertEqual([p["pid"] for p in pages[2][:30]], [p["pid"] for p in pages[1]])

    def test_space_sign_in_user_and_avatar(self):
        query = urllib.parse.urlencode({"equip": "ios", "equipSoftware": "1", "equipVersion": "J78H47Z9.2.9",
                                        "username": "limingjz", "password": "123456", "grant_type": "password",
                                        "scope": "code", "client_id": "5082736419046",
                                        "client_secret": "6B3F0D7A2C9E4815F0A7D3B6C2E91F58"})
        token = json.loads(post(self.urls["community"] + "/oauth/token?" + query, {}))["access_token"]
        base = f"equip=iosequipSoftware=1equipVersion=J78H47Z9.2.9access_token={token}v=1.06B3F0D7A2C9E4815F0A7D3B6C2E91F58"
        fields = {"access_token": token, "equip": "ios", "equipSoftware": "1", "equipVersion": "J78H47Z9.2.9",
                  "sig": crypto.md5_upper(base), "v": "1.0"}
        user = json.loads(get(self.urls["community"] + "/api/account.getLoggedInUser?" + urllib.parse.urlencode(fields))[0])
        self.assertEqual(user["name"], "李明家长")
        parent = self.login("limingjz")
        jpeg = b"\xff\xd8\xff\xe0" + b"1" * 32
        self.assertEqual(self.command("send_avatar", parent["access_token"],
                                      files={"fileupload": ("news_image.jpg", "image/png", jpeg)})["result"], 1)
        self.assertEqual(get(parent["headImageUrl_small"])[0], jpeg)


class PicturesTest(unittest.TestCase):
    """Kept pictures are the drawn ones; a damaged kept file is drawn again."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.before = os.environ.get("VARI_ZIDU_STANDIN_CACHE")
        os.environ["VARI_ZIDU_STANDIN_CACHE"] = self.folder
        self.addCleanup(self.restore)

    def restore(self):
        if self.before is None:
            os.environ.pop("VARI_ZIDU_STANDIN_CACHE", None)
        else:
            os.environ["VARI_ZIDU_STANDIN_CACHE"] = self.before

    def test_kept_pictures_equal_drawn_ones_and_damage_is_redrawn(self):
        for draw, args in ((pictures.avatar, (7,)), (pictures.landscape, (701, 120, 90)),
                           (pictures.banner, (3,)), (pictures.icon, (41,))):
            with self.subTest(draw=draw.__name__):
                drawn = draw.__wrapped__(*args)
                self.assertEqual(draw(*args), drawn)
                kept = [p for p in pathlib.Path(self.folder).iterdir() if p.name.startswith(draw.__name__ + "-")]
                self.assertEqual(len(kept), 1)
                self.assertEqual(kept[0].read_bytes(), drawn)
                kept[0].write_bytes(drawn[:len(drawn) // 2])
                self.assertEqual(draw(*args), drawn)
                self.assertEqual(kept[0].read_bytes(), drawn)
        self.assertEqual([p for p in pathlib.Path(self.folder).iterdir() if p.suffix == ".part"], [])

    def test_an_empty_folder_name_keeps_nothing(self):
        os.environ["VARI_ZIDU_STANDIN_CACHE"] = ""
        self.assertEqual(pictures.icon(42), pictures.icon.__wrapped__(42))
        self.assertEqual(list(pathlib.Path(self.folder).iterdir()), [])


class MqttPeer:
    """A bare MQTT client over a socket, writing bytes exactly as a test wants them split."""

    def __init__(self, port, client_id, session, protocol=b"ZUZ"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""
        body = (broker.mqtt_string(protocol) + bytes([3, 0xC2]) + (60).to_bytes(2, "big")
                + broker.mqtt_string(client_id) + broker.mqtt_string(client_id) + broker.mqtt_string(session))
        self.sock.sendall(broker.frame(0x10, body))

    def packet(self, timeout=5):
        self.sock.settimeout(timeout)
        while True:
            if len(self.buffer) >= 2:
                length, shift, at = 0, 0, 1
                while at < len(self.buffer):
                    byte = self.buffer[at]
                    length |= (byte & 0x7F) << shift
                    shift += 7
                    at += 1
                    if not byte & 0x80:
                        break
                if len(self.buffer) >= at + length and not self.buffer[at - 1] & 0x80:
                    packet = (self.buffer[0], self.buffer[at:at + length])
                    self.buffer = self.buffer[at + length:]
                    return packet
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buffer += data

    def publish(self, topic, payload, mid):
        return broker.frame(0x32, broker.mqtt_string(topic) + mid.to_bytes(2, "big") + payload)

    def received(self, count, timeout=3):
        """The next `count` PUBLISH packets as (topic, payload), acknowledging each; other packets are skipped.
        Fewer when no more come within `timeout`."""
        got = []
        deadline = time.monotonic() + timeout
        while len(got) < count and time.monotonic() < deadline:
            try:
                packet = self.packet(max(0.1, deadline - time.monotonic()))
            except socket.timeout:
                break
            if packet is None:
                break
            header, body = packet
            if header >> 4 == 3:
                topic = broker.publish_topic(body)
                mid = broker.publish_mid(header, body)
                payload = body[2 + len(topic.encode()) + (2 if mid is not None else 0):]
                if mid is not None:
                    self.sock.sendall(broker.frame(0x40, mid.to_bytes(2, "big")))
                got.append((topic, payload))
        return got

    def quiet(self, seconds=0.5):
        return self.received(1, seconds) == []

    def close(self):
        self.sock.close()


class Replacements(threading.Thread):
    """Counts the times a file is replaced (another inode at its path), looking without pause until stopped."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.count, self.stopping = path, 0, threading.Event()

    def inode(self):
        try:
            return os.stat(self.path).st_ino
        except FileNotFoundError:
            return None

    def run(self):
        last = self.inode()
        while not self.stopping.is_set():
            now = self.inode()
            if now != last:
                self.count, last = self.count + 1, now
            time.sleep(0.0005)

    def stop(self):
        self.stopping.set()
        self.join()


class BrokerFrontTest(ServiceTest):
    def setUp(self):
        # Its cases seed and restart the service often: kept in memory where the machine offers it, a seed costs
        # no disk flushes, which a busy disk makes slow.
        memory = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        self.folder = tempfile.mkdtemp(prefix="standin-test-", dir=memory)
        self.start()

    def session(self, user_id):
        with self.service.state.transaction() as db:
            return self.service.state.issue_token(db, user_id, "im")

    def settled(self, user_id, condition, timeout=5):
        """Waits until the front's connection of the user has groups that meet the condition, all acknowledged."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            connection = self.service.front.connections.get(user_id)
            if connection is not None and condition(set(connection.groups)) and not connection.pending:
                return
            time.sleep(0.02)
        self.fail("the front did not follow the membership change")

    def connect(self, user_id, session=None):
        peer = MqttPeer(self.service.front.port, f"1023_{user_id}", session or self.session(user_id))
        header, body = peer.packet()
        self.assertEqual((header, body), (0x20, b"\x00\x00"))
        return peer

    def test_sign_in_is_checked(self):
        peer = MqttPeer(self.service.front.port, "1023_5001", self.session(5002))
        self.assertEqual(peer.packet(), (0x20, b"\x00\x05"))
        self.assertIsNone(peer.packet())
        peer = MqttPeer(self.service.front.port, "1023_5001", self.session(5001), protocol=b"NOPE")
        self.assertEqual(peer.packet(), (0x20, b"\x00\x01"))

    def test_person_and_group_publishes_reach_whom_the_service_would(self):
        teacher, parent, other = self.connect(4711), self.connect(5001), self.connect(5002)
        # Three packets in one write, the last one split across writes byte by byte.
        first = teacher.publish("u/m/1023_5001/1023_4711", b"one", 1)
        second = teacher.publish("g/m/10233301/1023_4711", b"class", 2)
        third = teacher.publish("u/m/1023_5001/1023_4711", b"three", 3)
        teacher.sock.sendall(first + second + third[:3])
        for byte in third[3:]:
            teacher.sock.sendall(bytes([byte]))
            time.sleep(0.002)
        acks = [teacher.packet() for _ in range(3)]
        self.assertEqual(sorted(body for _, body in acks), [b"\x00\x01", b"\x00\x02", b"\x00\x03"])
        self.assertEqual(parent.received(3), [("u/m/1023_5001/1023_4711", b"one"),
                                              ("g/m/10233301/1023_4711", b"class"),
                                              ("u/m/1023_5001/1023_4711", b"three")])
        self.assertEqual(other.received(1), [("g/m/10233301/1023_4711", b"class")])
        self.assertTrue(other.quiet())
        self.assertTrue(teacher.quiet())  # no echo of its own group publish
        # Publishing as someone else is acknowledged and dropped.
        parent.sock.sendall(parent.publish("u/m/1023_5002/1023_4711", b"forged", 9))
        self.assertEqual(parent.packet(), (0x40, b"\x00\x09"))
        self.assertTrue(other.quiet())

    def test_a_message_waits_for_its_reader_and_groups_follow_membership(self):
        teacher = self.connect(4711)
        teacher.sock.sendall(teacher.publish("u/m/1023_5003/1023_4711", b"while away", 1))
        self.assertEqual(teacher.packet()[0], 0x40)
        parent = self.connect(5003)
        self.assertEqual(parent.received(1), [("u/m/1023_5003/1023_4711", b"while away")])
        token = self.login("wanglaoshi")["access_token"]
        group = self.command("iclass_group_creatlimit", token, name="兴趣小组", desc="")["id"]
        self.command("iclass_group_invitelimit", token, groupid=group, userid="5003", username="")
        self.settled(5003, lambda groups: int(group) in groups)  # the front subscribes the live connection
        teacher.sock.sendall(teacher.publish(f"g/m/1023{group}/1023_4711", b"welcome", 2))
        self.assertEqual(parent.received(1), [(f"g/m/1023{group}/1023_4711", b"welcome")])
        parent_token = self.login("chenxijz")["access_token"]
        self.command("iclass_group_quitegrouplimit", parent_token, groupid=group, userid="5003")
        self.settled(5003, lambda groups: int(group) not in groups)
        teacher.sock.sendall(teacher.publish(f"g/m/1023{group}/1023_4711", b"gone", 3))
        self.assertTrue(parent.quiet())

    def burst(self, peer, topic, payloads):
        """Publishes at QoS 1 as the kit does, never more than 20 unacknowledged; every one is acknowledged."""
        for start in range(0, len(payloads), 20):
            window = payloads[start:start + 20]
            peer.sock.sendall(b"".join(peer.publish(topic, payload, start + n + 1) for n, payload in enumerate(window)))
            acks = [peer.packet() for _ in window]
            self.assertEqual(sorted(int.from_bytes(body, "big") for header, body in acks if header == 0x40),
                             list(range(start + 1, start + len(window) + 1)))

    def wait_for(self, condition, timeout=10):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, "never came")
            time.sleep(0.01)

    def test_a_burst_is_saved_now_and_then_not_once_a_message(self):
        teacher = self.connect(4711)
        replacements = Replacements(pathlib.Path(self.folder) / "broker" / "mosquitto.db")
        replacements.start()
        try:
            self.burst(teacher, "u/m/1023_5001/1023_4711", [b"queued %d" % n for n in range(400)])
            self.wait_for(lambda: replacements.count >= 1)  # what was acknowledged is saved
        finally:
            replacements.stop()
        self.assertLess(replacements.count, 40)

    def kill_mosquitto(self):
        mosquitto = self.service.mosquitto
        mosquitto.process.send_signal(signal.SIGKILL)
        mosquitto.process.wait(5)
        mosquitto.process = None
        return mosquitto

    def test_what_the_broker_acknowledged_outlives_its_kill(self):
        def mosquitto_killed():
            mosquitto = self.kill_mosquitto()
            mosquitto.start(mosquitto.port)

        def service_killed(cut_journal=False):
            self.kill_mosquitto()
            self.service.stop()  # what the front's thread held in memory is gone with it
            if cut_journal:  # killed while writing a record
                segment = sorted((pathlib.Path(self.folder) / "broker").glob("acks-*.blocks"))[-1]
                with open(segment, "ab") as journal:
                    journal.write(ackjournal.encode("1023_4711", 0x32, broker.mqtt_string(topic) + b"\x00\x01cut",
                                                    segment.stat().st_size)[:30])
            self.start()

        cases = [  # (what is killed, saves asked meanwhile)
            ("mosquitto before a save", mosquitto_killed, False),
            ("mosquitto after a save", mosquitto_killed, True),
            ("the service before a save", service_killed, False),
            ("the service while writing its journal", lambda: service_killed(cut_journal=True), False),
        ]
        topic = "u/m/1023_5001/1023_4711"
        payloads = [b"kept %d" % n for n in range(50)]
        for name, kill, saves in cases:
            with self.subTest(name), unittest.mock.patch.object(broker.Keeper, "INTERVAL", 0.05 if saves else 3600):
                self.restart(reset=True)
                teacher = self.connect(4711)
                self.burst(teacher, topic, payloads)
                if saves:
                    keeper = self.service.front.keeper
                    self.wait_for(lambda: keeper.saves >= 1 and not keeper.journal.pending())
                kill()
                teacher.close()
                parent = self.connect(5001)
                self.assertEqual([payload for _, payload in parent.received(50, timeout=10)], payloads)
                self.assertTrue(parent.quiet())
                parent.close()

    def journal_record(self, payload, header=0x32, topic="u/m/1023_5001/1023_4711"):
        body = broker.mqtt_string(topic) + b"\x00\x01" + payload
        return (len(body) + 1).to_bytes(4, "big") + bytes([header]) + body

    def test_a_damaged_journal_record_is_skipped_and_the_rest_given_again_once(self):
        good = self.journal_record
        # Segments as written before the records had a checksum, read as they always were.
        cases = [  # (damage in the first segment, what the log names, whether the records behind it are kept)
            ("a record that is no publish", (4).to_bytes(4, "big") + b"\x82\x00\x01\x00", "that record is skipped", True),
            ("nine bytes of garbage", (5).to_bytes(4, "big") + b"\xa7\x13gar", "that record is skipped", True),
            ("a publish whose topic runs past it", (7).to_bytes(4, "big") + b"\x32\x7f\xff u/m", "that record is skipped",
             True),
            # Well formed, yet mosquitto closes the connection that sends it.
            ("a publish mosquitto refuses", good(b"refused", topic="u/m/1023_5001\ufdd0/1023_4711"),
             "that record is not given again", True),
            # Where no record can start any more, the segment ends; the next one is read.
            ("a length of zero", (0).to_bytes(4, "big") + b"\x32\x00\x01u", "the rest of it is not given again", False),
        ]
        folder = pathlib.Path(self.folder) / "broker"
        for name, damaged, named, kept in cases:
            with self.subTest(name), unittest.mock.patch.object(broker.Keeper, "INTERVAL", 3600):
                self.restart(reset=True)
                self.service.stop()
                (folder / "acks-00000100.log").write_bytes(good(b"one") + good(b"two") + damaged + good(b"behind"))
                # The second segment ends in a record cut short by a kill: skipped without a word.
                (folder / "acks-00000101.log").write_bytes(good(b"three") + (500).to_bytes(4, "big") + b"\x32\x00")
                lines = []
                with unittest.mock.patch.object(broker, "log", lambda *parts: lines.append(" ".join(parts))):
                    self.start()
                parent = self.connect(5001)
                expected = [b"one", b"two"] + ([b"behind"] if kept else []) + [b"three"]
                got = [payload for _, payload in parent.received(len(expected), timeout=10)]
                while len(set(got)) < len(expected) and (more := parent.received(1, timeout=10)):
                    got += [payload for _, payload in more]
                self.assertTrue(parent.quiet(1))
                if "refuses" in name:  # what it took before closing, unacknowledged, comes again (QoS 1)
                    got = list(dict.fromkeys(got))
                self.assertEqual(got, expected)
                parent.close()
                self.assertEqual([line for line in lines if named in line and "acks-00000101" in line], [])
                self.assertEqual(len([line for line in lines if named in line]), 1, lines)

    def test_damage_in_a_journal_segment_costs_only_the_rest_of_its_block(self):
        topic = "u/m/1023_5001/1023_4711"
        payloads = [b"kept %03d " % n + b"." * 2990 for n in range(40)]  # four blocks' worth
        bodies = [broker.mqtt_string(topic) + b"\x00\x01" + payload for payload in payloads]
        writer = ackjournal.AckJournal(tempfile.mkdtemp(dir=self.folder))
        spans = []  # where each record begins and ends
        for body in bodies:
            start = writer.written
            writer.append("1023_4711", 0x32, body)
            spans.append((start, writer.written))
        writer.close()
        written = writer.path(writer.current).read_bytes()
        block = ackjournal.BLOCK

        def costs(at):
            """The payloads damage at byte `at` costs: the record it hits and all in the rest of that block."""
            hit = next(start for start, end in spans if start <= at < end)
            return [payload for payload, (start, end) in zip(payloads, spans)
                    if end > hit and start < (at // block + 1) * block]

        def put(data, at, value):
            return data[:at] + value + data[at + len(value):]

        start, last = spans[20][0], spans[20][1] - 1
        cases = [  # (damage, the segment's name and bytes as damaged, the payloads it costs, damage logged)
            ("a length past its block", ("blocks", put(written, start + 4, b"\xff\xff")), costs(start + 4), True),
            ("a flipped byte in a body", ("blocks", put(written, last, bytes([written[last] ^ 1]))), costs(last), True),
            ("a zeroed page amid it", ("blocks", put(written, block + 8192, bytes(4096))), costs(block + 8192), True),
            ("the last record cut short by a kill", ("blocks", written[:-3]), [payloads[39]], True),
            ("a segment written before the checksum came",
             ("log", b"".join(self.journal_record(payload) for payload in payloads)), [], False),
        ]
        folder = pathlib.Path(self.folder) / "broker"
        for name, (suffix, segment), lost, logged in cases:
            with self.subTest(name), unittest.mock.patch.object(broker.Keeper, "INTERVAL", 3600):
                self.restart(reset=True)
                self.service.stop()
                (folder / f"acks-00000100.{suffix}").write_bytes(segment)
                lines = []
                with unittest.mock.patch.object(broker, "log", lambda *parts: lines.append(" ".join(parts))):
                    self.start()
                parent = self.connect(5001)
                expected = [payload for payload in payloads if payload not in lost]
                got = [payload for _, payload in parent.received(len(expected), timeout=10)]
                while more := parent.received(1, timeout=1):  # and then nothing more
                    got += [payload for _, payload in more]
                parent.close()
                self.assertGreater(len(expected), 30)
                self.assertEqual({"lost": [payload for payload in payloads if payload not in got],
                                  "twice": sorted({payload for payload in got if got.count(payload) > 1}),
                                  "foreign": [payload for payload in got if payload not in payloads],
                                  "damage logged": len([line for line in lines
                                                        if f"journal acks-00000100.{suffix} damaged" in line])},
                                 {"lost": lost, "twice": [], "foreign": [], "damage logged": 1 if logged else 0})
                self.assertEqual(got, expected)

    def test_a_journal_write_cut_short_holds_the_acknowledgement_back(self):
        import resource
        topic = "u/m/1023_5001/1023_4711"
        with unittest.mock.patch.object(broker.Keeper, "INTERVAL", 3600):
            self.restart(reset=True)
            teacher = self.connect(4711)
            self.burst(teacher, topic, [b"kept %d" % n for n in range(5)])
            segment = sorted((pathlib.Path(self.folder) / "broker").glob("acks-*.blocks"))[-1]
            soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
            # The disk fills up 40 bytes into the next record.
            resource.setrlimit(resource.RLIMIT_FSIZE, (segment.stat().st_size + 40, hard))
            try:
                teacher.sock.sendall(teacher.publish(topic, b"cut short " + b"x" * 200, 6))
                self.assertIsNone(teacher.packet(), "acknowledged though not kept")
            finally:
                resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
            # Once reconnected the client sends it again, as a duplicate, and the room is back.
            teacher = self.connect(4711)
            teacher.sock.sendall(broker.frame(0x3A, broker.mqtt_string(topic) + b"\x00\x06cut short " + b"x" * 200))
            self.assertEqual(teacher.packet(), (0x40, b"\x00\x06"))
            teacher.sock.sendall(teacher.publish(topic, b"after", 7))
            self.assertEqual(teacher.packet(), (0x40, b"\x00\x07"))
            teacher.close()
            self.kill_mosquitto()
            self.service.stop()
            self.start()
        parent = self.connect(5001)
        self.assertEqual([payload for _, payload in parent.received(7, timeout=10)],
                         [b"kept %d" % n for n in range(5)] + [b"cut short " + b"x" * 200, b"after"])
        self.assertTrue(parent.quiet(1))

    def test_what_was_delivered_before_a_save_does_not_come_back_after_a_kill(self):
        topic = "u/m/1023_5001/1023_4711"
        payloads = [b"read %d" % n for n in range(200)]
        with unittest.mock.patch.object(broker.Keeper, "INTERVAL", 0.05):
            self.restart(reset=True)
            keeper = self.service.front.keeper
            teacher = self.connect(4711)
            self.burst(teacher, topic, payloads)  # while the parent is away
            self.wait_for(lambda: keeper.saves >= 1 and not keeper.journal.pending())
            parent = self.connect(5001)
            self.assertEqual([payload for _, payload in parent.received(200, timeout=10)], payloads)
            # The ping's answer comes after the front passed every acknowledgement before it on.
            parent.sock.sendall(b"\xc0\x00")
            self.assertEqual(parent.packet(), (0xD0, b""))
            self.wait_for(lambda: not keeper.save_due())  # the deliveries are in a save
            mosquitto = self.kill_mosquitto()
            mosquitto.start(mosquitto.port)
            self.assertIsNone(parent.packet(10))  # its connection went with mosquitto
            teacher = self.connect(4711)
            teacher.sock.sendall(teacher.publish(topic, b"new", 1))
            self.assertEqual(teacher.packet(), (0x40, b"\x00\x01"))
            parent = self.connect(5001)
            self.assertEqual(parent.received(1, timeout=10), [(topic, b"new")])
            self.assertTrue(parent.quiet(1))

    def test_publishes_right_before_a_disconnect_are_delivered_and_acknowledged_before_the_close(self):
        # A sign-out mid-burst: the publishes and the end in one write, mosquitto behind the front (stopped
        # until the front has read the end).
        def disconnect(peer):
            peer.sock.sendall(broker.frame(0xE0, b""))

        def end_of_stream(peer):
            peer.sock.shutdown(socket.SHUT_WR)

        front, mosquitto = self.service.front, self.service.mosquitto.process
        patient = unittest.mock.patch.object(broker.Connection, "ANSWERS_WITHIN", 60, create=True)
        for name, end, receiver in (("DISCONNECT", disconnect, 5001), ("end of stream", end_of_stream, 5002)):
            with self.subTest(name), patient:
                parent, teacher = self.connect(receiver), self.connect(4711)
                connection = front.connections[4711]
                topic = f"u/m/1023_{receiver}/1023_4711"
                mosquitto.send_signal(signal.SIGSTOP)
                try:
                    teacher.sock.sendall(b"".join(teacher.publish(topic, b"%d " % n + b"." * 1000, n + 1)
                                                  for n in range(300)))
                    end(teacher)
                    # Read to the end: the front waits for mosquitto's answers, or let the connection go.
                    self.wait_for(lambda: getattr(connection, "ending", False)
                                  or front.connections.get(4711) is not connection)
                finally:
                    mosquitto.send_signal(signal.SIGCONT)
                received = parent.received(300, timeout=10)
                self.assertEqual([int(payload.split()[0]) for _, payload in received], list(range(300)))
                acknowledged = []
                while (packet := teacher.packet(timeout=10)) is not None:  # until the front closes
                    if packet[0] == 0x40:
                        acknowledged.append(int.from_bytes(packet[1], "big"))
                self.assertEqual(sorted(acknowledged), list(range(1, 301)))
                teacher.close()
                parent.close()

    def test_a_newer_sign_in_of_the_account_keeps_it_and_the_older_device_is_told(self):
        first = self.session(5001)  # one device signs in
        older = self.connect(5001, first)
        newer = self.connect(5001, self.session(5001))  # then another device of the same parent
        self.assertIsNone(older.packet(), "the older device's connection stays")
        for attempt in range(3):  # its kit connects again with the session it has
            again = MqttPeer(self.service.front.port, "1023_5001", first)
            self.assertEqual(again.packet(), (0x20, b"\x00\x04"))
            self.assertIsNone(again.packet())
        teacher = self.connect(4711)
        teacher.sock.sendall(teacher.publish("u/m/1023_5001/1023_4711", b"for the newer", 1))
        self.assertEqual(newer.received(1), [("u/m/1023_5001/1023_4711", b"for the newer")])

    def test_bad_input_closes_that_connection_only(self):
        for garbage in (b"\x30\xff\xff\xff\xff\x7f", b"\x82\x02\x00", b"\x10\x05\x00\x09ZU"):
            sock = socket.create_connection(("127.0.0.1", self.service.front.port), timeout=5)
            sock.sendall(garbage)
            sock.shutdown(socket.SHUT_WR)
            self.assertEqual(sock.recv(100), b"")
            sock.close()
        teacher = self.connect(4711)
        teacher.sock.sendall(b"\x30\xff\xff\xff\xff\x7f")  # a remaining length of five bytes
        self.assertIsNone(teacher.packet())
        self.connect(4711).close()


FORGED_TOPIC = "u/m/1023_5002/1023_4711"
FORGED_TEXT = "明天全班停课，请家长到校接孩子（老师）".encode()


def forged_records():
    """What a sender may hide in her message: a whole record of the teacher to another parent, framed as
    the journal writes one, in its block framing (a fragment of type FULL) and in the earlier mark framing."""
    body = broker.mqtt_string(FORGED_TOPIC) + b"\x00\x01" + FORGED_TEXT
    record = broker.mqtt_string("1023_4711") + b"\x32" + body
    tail = len(record).to_bytes(2, "big") + b"\x01"
    fragment = zlib.crc32(record, zlib.crc32(tail)).to_bytes(4, "big") + tail + record
    length = (len(body) + 1).to_bytes(4, "big")
    marked = b"\xc7\x3a\x9e\x51" + length + zlib.crc32(b"\x32" + body, zlib.crc32(length)).to_bytes(4, "big") \
        + b"\x32" + body
    return fragment, marked


class CountedChecksums:
    """zlib for the journal, counting the bytes it checksums; past `budget` bytes it raises, so a reading
    that is not linear in its segment ends at once."""

    def __init__(self, budget):
        self.budget, self.count = budget, 0

    def crc32(self, data, start=0):
        self.count += len(data)
        if self.count > self.budget:
            raise AssertionError(f"more than {self.budget} bytes checksummed")
        return zlib.crc32(data, start)


class JournalTest(ServiceTest):
    """What the broker front's journal gives mosquitto again after a kill: never a record hidden in a
    message, only what its publisher may publish, the intact records behind damage, read in linear time.
    A table's cases each write a segment of their own (as a save starts one), all read at one start."""

    session, connect, burst, wait_for, kill_mosquitto = (BrokerFrontTest.session, BrokerFrontTest.connect,
                                                         BrokerFrontTest.burst, BrokerFrontTest.wait_for,
                                                         BrokerFrontTest.kill_mosquitto)
    BLOCK = 32 * 1024  # the journal's fixed block: damage costs no more than the rest of the one it hits

    def setUp(self):
        saves = unittest.mock.patch.object(broker.Keeper, "INTERVAL", 3600)  # no save drops the journal
        saves.start()
        self.addCleanup(saves.stop)
        super().setUp()

    def killed(self, change=None):
        """mosquitto and the service killed, what the front held in memory gone with them; `change()` alters
        the journal; then the service started again. Answers its log lines."""
        self.kill_mosquitto()
        self.service.stop()
        if change:
            change()
        lines = []
        with unittest.mock.patch.object(broker, "log", lambda *parts: lines.append(" ".join(parts))):
            self.start()
        return lines

    def given(self, user_id, count):
        """The payloads the user is given after the restart (at least `count` of them expected), until no
        more come for half a second (the journal was given to mosquitto before the front listened)."""
        peer = self.connect(user_id)
        got = [payload for _, payload in peer.received(count, timeout=10)] if count else []
        while more := peer.received(1, timeout=0.5):
            got += [payload for _, payload in more]
        peer.close()
        return got

    def publish_one(self, peer, topic, payload, mid):
        peer.sock.sendall(peer.publish(topic, payload, mid))
        self.assertEqual(peer.packet(10), (0x40, mid.to_bytes(2, "big")))

    def written_apart(self, cases, write):
        """Calls write(n, case) for each case, each into a segment of its own; answers the segments."""
        journal = self.service.front.keeper.journal
        segments = []
        for n, case in enumerate(cases):
            segments.append(journal.path(journal.current))
            write(n, case)
            journal.rotate()
        return segments

    def test_a_message_is_never_read_as_a_record(self):
        fragment, marked = forged_records()
        # Her message: the forged records again and again, at every alignment to the blocks' heads.
        hidden = b"".join(b"." * (n % 61) + fragment + marked for n in range(500))
        block = self.BLOCK

        def cut(at):
            return lambda data, start, end: data[:at(start, end)]

        def flipped(at):
            return lambda data, start, end: data[:at(start, end)] + bytes([data[at(start, end)] ^ 0x40]) \
                + data[at(start, end) + 1:]

        cases = [  # (what a kill or damage did to her record, whether the teacher's records behind it are written)
            ("cut short in its first head", cut(lambda start, end: start + 3), False),
            ("cut short in its first fragment", cut(lambda start, end: start + 5000), False),
            ("cut short just past a block's start", cut(lambda start, end: (start // block + 2) * block + 9), False),
            ("cut short in its last fragment", cut(lambda start, end: end - 10), False),
            ("a byte flipped in its first fragment", flipped(lambda start, end: start + 4000), True),
            ("a byte flipped amid it", flipped(lambda start, end: (start + end) // 2), True),
        ]
        teacher, parent = self.connect(4711), self.connect(5001)
        spans = []

        def write(n, case):
            self.burst(teacher, "u/m/1023_5003/1023_4711", [b"%d before %d" % (n, k) for k in range(3)])
            start = self.service.front.keeper.journal.written
            self.publish_one(parent, "u/m/1023_5003/1023_5001", hidden, n + 1)
            spans.append((start, self.service.front.keeper.journal.written))
            if case[2]:
                self.burst(teacher, "u/m/1023_5003/1023_4711", [b"%d behind %02d" % (n, k) for k in range(60)])

        segments = self.written_apart(cases, write)

        def damaged():
            for segment, (start, end), (_, damage, _) in zip(segments, spans, cases):
                segment.write_bytes(damage(segment.read_bytes(), start, end))

        lines = self.killed(damaged)
        self.assertEqual(self.given(5002, 0), [], "a record hidden in a message was given")
        # Damage costs the rest of its block: no more of the records behind her than fit in it (each over
        # 40 bytes); those wholly behind that block are given.
        at_most_lost = [(block - end % block) // 40 + 1 if case[2] else 0 for (_, end), case in zip(spans, cases)]
        got = self.given(5003, sum(3 + (60 - lost if case[2] else 0) for lost, case in zip(at_most_lost, cases)))
        for n, ((name, _, written_behind), segment) in enumerate(zip(cases, segments)):
            with self.subTest(name):
                mine = [payload for payload in got if payload.startswith(b"%d " % n)]
                behind = [b"%d behind %02d" % (n, k) for k in range(60)] if written_behind else []
                self.assertEqual(mine[:3], [b"%d before %d" % (n, k) for k in range(3)])
                self.assertEqual(mine[3:], behind[len(behind) - len(mine[3:]):])
                self.assertLessEqual(len(behind) - len(mine[3:]), at_most_lost[n])
                self.assertTrue([line for line in lines if f"journal {segment.name} damaged at byte" in line], lines)
        self.assertEqual([payload for payload in got if not payload[:1].isdigit()], [])  # none of hers
        # Standing where a record starts, her forgery would have been read as one.
        self.assertEqual([record[1:] for record in ackjournal.frames(fragment)],
                         [("1023_4711", 0x32, broker.mqtt_string(FORGED_TOPIC) + b"\x00\x01" + FORGED_TEXT)])

    def test_a_message_full_of_false_marks_is_read_in_linear_time(self):
        fragment, _ = forged_records()
        # Marks whose lengths fit in the segment, each with a checksum to try, and heads of fragments.
        false = (b"\xc7\x3a\x9e\x51" + (3_000_000).to_bytes(4, "big") + b"\x00" * 4 + fragment[:7]) * 4
        message = (false * (4_000_000 // len(false) + 1))[:4_000_000]
        cases = [  # (what a kill or damage did to the message's record, its teacher's records behind it written)
            ("cut short", lambda data, start, end: data[:(start + end) // 2], False),
            ("a byte flipped", lambda data, start, end: data[:start + 100] + b"\xff" + data[start + 101:], True),
        ]
        teacher, parent = self.connect(4711), self.connect(5001)
        spans = []

        def write(n, case):
            self.burst(teacher, "u/m/1023_5003/1023_4711", [b"%d before %d" % (n, k) for k in range(3)])
            start = self.service.front.keeper.journal.written
            self.publish_one(parent, "u/m/1023_5003/1023_5001", message, n + 1)
            spans.append((start, self.service.front.keeper.journal.written))
            if case[2]:
                self.burst(teacher, "u/m/1023_5003/1023_4711", [b"%d behind %d" % (n, k) for k in range(3)])

        segments = self.written_apart(cases, write)

        def damaged():
            for segment, (start, end), (_, damage, _) in zip(segments, spans, cases):
                segment.write_bytes(damage(segment.read_bytes(), start, end))

        checksums = CountedChecksums(budget=2 * sum(end for _, end in spans))
        with unittest.mock.patch.object(ackjournal, "zlib", checksums):
            lines = self.killed(damaged)
        self.assertGreater(checksums.count, 0)
        self.assertEqual(self.given(5003, 9), [b"0 before 0", b"0 before 1", b"0 before 2", b"1 before 0",
                                               b"1 before 1", b"1 before 2", b"1 behind 0", b"1 behind 1",
                                               b"1 behind 2"])
        for segment in segments:
            self.assertTrue([line for line in lines if f"journal {segment.name} damaged at byte" in line], lines)

    def test_a_zeroed_start_costs_its_block_and_the_records_behind_are_given(self):
        cases = [  # (damage, bytes zeroed from the segment's start)
            ("its first byte", 1),
            ("its first page", 4096),
        ]
        teacher = self.connect(4711)
        payloads = [[b"%d zeroed %03d " % (n, k) + b"." * 988 for k in range(150)] for n in range(len(cases))]
        segments = self.written_apart(cases, lambda n, case: self.burst(teacher, "u/m/1023_5003/1023_4711",
                                                                      payloads[n]))
        written = [segment.read_bytes() for segment in segments]

        def zeroed():
            for segment, data, (_, count) in zip(segments, written, cases):
                segment.write_bytes(bytes(count) + data[count:])

        lines = self.killed(zeroed)
        # Each record wholly in a block behind the damaged one is given.
        behind = [[payload for payload in mine if data.find(payload[:13]) >= self.BLOCK + 100]
                  for mine, data in zip(payloads, written)]
        got = self.given(5003, sum(map(len, behind)))
        for (name, _), mine, kept, segment in zip(cases, payloads, behind, segments):
            with self.subTest(name):
                self.assertGreater(len(kept), 100)
                given = [payload for payload in got if payload in mine]
                self.assertEqual([payload for payload in given if payload in kept], kept)
                self.assertEqual(given, [payload for payload in mine if payload in given])  # in order, once each
                self.assertEqual(len([line for line in lines if f"journal {segment.name} damaged at byte 0" in line]),
                                 1, lines)

    def test_only_what_its_publisher_may_publish_is_given_again(self):
        def record(publisher, topic, text):
            return publisher, 0x32, broker.mqtt_string(topic) + b"\x00\x01" + text

        records = [  # (record, whom it reaches when given)
            (record("1023_4711", "u/m/1023_5003/1023_4711", b"to a parent"), [5003]),
            (record("1023_5001", FORGED_TOPIC, b"as the teacher"), []),
            (record("1023_5001", "g/m/10239999/1023_5001", b"to a group she is not in"), []),
            (record("1023_9999", "u/m/1023_5002/1023_9999", b"by no user"), []),
            (record("1023_04711", "u/m/1023_5002/1023_04711", b"by another spelling of the teacher"), []),
            (record("1023_5001", "g/m/10233301/1023_5001", b"to her class"), [5002, 5003]),
        ]

        def written():
            journal = ackjournal.AckJournal(pathlib.Path(self.folder) / "broker")
            for entry, _ in records:
                journal.append(*entry)
            journal.close()

        lines = self.killed(written)
        for user_id in (5002, 5003):
            expected = [entry[2].split(b"\x00\x01", 1)[1] for entry, whom in records if user_id in whom]
            self.assertEqual(self.given(user_id, len(expected)), expected)
        self.assertEqual(len([line for line in lines if "that record is dropped" in line]), 4, lines)

    def test_segments_of_the_earlier_formats_are_read_once_up_to_their_first_fault(self):
        _, marked = forged_records()

        def body(text):
            return broker.mqtt_string("u/m/1023_5003/1023_4711") + b"\x00\x01" + text

        def checked(text):
            length = (len(body(text)) + 1).to_bytes(4, "big")
            rest = b"\x32" + body(text)
            return b"\xc7\x3a\x9e\x51" + length + zlib.crc32(rest, zlib.crc32(length)).to_bytes(4, "big") + rest

        def bare(text):
            return (len(body(text)) + 1).to_bytes(4, "big") + b"\x32" + body(text)

        header = b"acks v2\n"
        # A record whose tail a kill cut off, in its bytes a whole forged record.
        torn = checked(b"hidden " + b"." * 50 + marked + b"." * 4000)[:-3000]
        cases = [  # (segment, payloads given, damage logged)
            ("with checksums", header + checked(b"a one") + checked(b"a two"), [b"a one", b"a two"], False),
            ("with checksums, its first byte zeroed", b"\0" + header[1:] + checked(b"b one") + checked(b"b two"),
             [b"b one", b"b two"], True),
            ("with checksums, a forged record inside a torn one", header + checked(b"c one") + torn, [b"c one"],
             True),
            ("with checksums, damage amid it", header + checked(b"d one") + checked(b"d two")[:-1] + b"!"
             + checked(b"d three"), [b"d one"], True),
            ("bare lengths", bare(b"e one") + bare(b"e two"), [b"e one", b"e two"], False),
        ]
        folder = pathlib.Path(self.folder) / "broker"

        def written():
            for n, (_, segment, _, _) in enumerate(cases):
                (folder / f"acks-{100 + n:08d}.log").write_bytes(segment)

        lines = self.killed(written)
        self.assertEqual(self.given(5002, 0), [])
        got = self.given(5003, sum(len(payloads) for _, _, payloads, _ in cases))
        self.assertEqual(got, [payload for _, _, payloads, _ in cases for payload in payloads])
        for n, (name, _, _, logged) in enumerate(cases):
            with self.subTest(name):
                self.assertEqual(len([line for line in lines if f"journal acks-{100 + n:08d}.log damaged" in line]),
                                 1 if logged else 0, lines)
        # The first save drops them with the rest.
        with unittest.mock.patch.object(broker.Keeper, "INTERVAL", 0.05):
            self.restart()
            keeper = self.service.front.keeper
            self.wait_for(lambda: keeper.saves >= 1 and not keeper.journal.pending())
        self.assertEqual(list(folder.glob("acks-*.log")), [])

    def test_a_failed_start_says_why(self):
        bootstrap = ("import sys; sys.path.insert(0, sys.argv[1]); import broker, service; {}; "
                     "sys.argv = ['service.py', '--state-dir', sys.argv[2]]; sys.exit(service.main())")
        cases = [  # (the fault, patched into the service, what the line names)
            ("the journal cannot be read", "import ackjournal; ackjournal.AckJournal.records = "
             "lambda self, damaged=None: (_ for _ in ()).throw(MemoryError())", "MemoryError"),
            ("mosquitto out of the front's reach", "broker.Front.READY_WITHIN = 1; "
             "broker.asyncio.open_connection = lambda *a, **k: (_ for _ in ()).throw(ConnectionRefusedError(111, "
             "'Connection refused'))", "ConnectionRefusedError"),
        ]
        for name, fault, named in cases:
            with self.subTest(name):
                run = subprocess.run([sys.executable, "-B", "-c", bootstrap.format(fault),
                                      str(ROOT / "tools" / "standin"), tempfile.mkdtemp(dir=self.folder)],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, timeout=110)
                self.assertEqual(run.returncode, 1, run.stderr)
                line = [line for line in run.stderr.splitlines() if line.startswith("standin: cannot start: ")]
                self.assertEqual(len(line), 1, run.stderr)
                self.assertIn(named, line[0])


class PushTest(ServiceTest):
    """Pushed notices through mosquitto as the app's push channel takes them (platform/push/PushChannel)."""

    CHANNEL = "3141592653589793238"

    def channel(self, after):
        """A channel connected like the app's: subscribed, hello said; answers the peer and what the hello brought."""
        peer = MqttPeer(self.service.mosquitto.port, "vzp" + self.CHANNEL, "", protocol=b"MQIsdp")
        header, body = peer.packet()
        self.assertEqual((header, body[1]), (0x20, 0))
        peer.sock.sendall(broker.frame(0x82, (1).to_bytes(2, "big") + broker.mqtt_string("push/" + self.CHANNEL)
                                       + b"\x01"))
        self.assertEqual(peer.packet()[0], 0x90)
        # Said again until answered, as the app does: the pusher may be connecting still.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            peer.sock.sendall(broker.frame(0x30, broker.mqtt_string("push/hello/" + self.CHANNEL)
                                           + json.dumps({"after": after}).encode()))
            got = []
            while True:
                try:
                    message = peer.received(1, 1)
                except socket.timeout:
                    message = []
                if not message:
                    break
                got.append(json.loads(message[0][1]))
                if got[-1].get("backlog") == "end":
                    return peer, got
        self.fail("the pusher never answered the hello")

    def push_by_hand(self, *arguments):
        return subprocess.run([sys.executable, "-B", str(ROOT / "tools" / "standin" / "push.py"),
                               "--state-dir", self.folder, *arguments], capture_output=True, text=True, timeout=30)

    def next_payload(self, peer):
        message = peer.received(1, 5)
        self.assertEqual(len(message), 1, "no payload came")
        self.assertEqual(message[0][0], "push/" + self.CHANNEL)
        return json.loads(message[0][1])

    def test_pushes_reach_the_users_channel_kept_while_away_and_through_a_broker_restart(self):
        parent = self.login("limingjz")["access_token"]
        teacher = self.login("wanglaoshi")["access_token"]
        self.assertEqual(self.command("baidu_push_adddevicestotag", parent, channelid=self.CHANNEL,
                                      devicetype="4")["result"], 1)
        self.assertEqual(self.command("baidu_push_adddevicestotag", teacher, channelid="2718281828459045235",
                                      devicetype="4")["result"], 1)
        peer, backlog = self.channel(0)
        self.assertEqual(backlog, [{"backlog": "end", "last": 0}])

        # By hand: a task with its note; one for the teacher never comes here.
        self.assertEqual(self.push_by_hand("--user", "wanglaoshi", "--code", "1002", "--note", "不是你的").returncode, 0)
        done = self.push_by_hand("--user", "limingjz", "--code", "1002", "--note", "明天交作文")
        self.assertEqual(done.returncode, 0, done.stderr)
        task = self.next_payload(peer)
        self.assertEqual((task["payload"]["code"], task["payload"]["note"], task["payload"]["aps"]["alert"]),
                         ("1002", "明天交作文", "您有新任务"))

        # The teacher makes a group with the parent, then dissolves it.
        group = self.command("iclass_group_creatlimit", teacher, name="春游小组", desc="")["id"]
        self.assertEqual(self.command("iclass_group_invitelimit", teacher, groupid=group, userid="5001")["code"], "0")
        joined = self.next_payload(peer)["payload"]
        self.assertEqual((joined["code"], joined["id"]), ("2001", group))
        self.assertEqual(self.command("iclass_group_dissolvelimit", teacher, id=group)["code"], "0")
        last = self.next_payload(peer)
        dissolved = last["payload"]
        self.assertEqual((dissolved["code"], dissolved["id"]), ("2002", group))
        self.assertIn("解散", dissolved["aps"]["alert"])

        # Away, while the broker restarts: news pushed meanwhile is kept and comes once, in the push history too.
        peer.close()
        port = self.service.mosquitto.port
        self.service.mosquitto.stop()
        news = self.push_by_hand("--user", "limingjz", "--code", "1011")
        self.assertEqual(news.returncode, 0, news.stderr)
        self.service.mosquitto.start(port)
        peer, backlog = self.channel(last["seq"])
        self.assertEqual([m["payload"]["code"] for m in backlog if "payload" in m], ["1011"])
        history = self.command("iclass_push_history", parent, sub_id="1", msgId="0", page_size="1")["list"]
        self.assertEqual(str(history[0]["id"]), backlog[0]["payload"]["extension1"])
        peer.close()
        # A malformed payload pushed by hand is sent as it is: the app drops it (PushChannelTest).
        self.assertEqual(self.push_by_hand("--user", "limingjz", "--raw", "[1, 2]").returncode, 0)
        self.assertNotEqual(self.push_by_hand("--user", "limingjz", "--raw", "{not json").returncode, 0)

    def kept_payloads(self, user_id):
        db = sqlite3.connect(pathlib.Path(self.folder) / "state.sqlite")
        try:
            return [json.loads(row[0]) for row in
                    db.execute("SELECT payload FROM push_payloads WHERE user_id = ? ORDER BY seq", (user_id,))]
        finally:
            db.close()

    def test_a_new_feed_item_and_task_progress_are_pushed_as_unread_notices(self):
        parent = self.login("limingjz")["access_token"]
        teacher = self.login("wanglaoshi")["access_token"]
        for token, channel in ((parent, self.CHANNEL), (teacher, "2718281828459045235")):
            self.assertEqual(self.command("baidu_push_adddevicestotag", token, channelid=channel,
                                          devicetype="4")["result"], 1)
        peer, _ = self.channel(0)
        newest = self.command("getmaxid", parent, sendorigin="a03")["maxids"]

        # The teacher's item reaches the class, not its author; id 0 stays below every newest id, so the app
        # counts the notice unread, and extension1 names the item.
        self.assertEqual(self.command("addDynamic", teacher, content="明天春游，请带好水壶", type="0")["result"], 1)
        item = self.command("getDynamicList", parent, msgid="0", page_size="1", comment_page_size="1", type="0",
                            userId="5001")["dynamicList"][0]
        feed = self.next_payload(peer)["payload"]
        self.assertEqual((feed["code"], feed["id"], feed["note"], feed["extension1"]),
                         ("1001", "0", "明天春游，请带好水壶", str(item["id"])))
        self.assertGreater(int(self.command("getmaxid", parent)["maxids"]["1001"]), int(newest["1001"]))
        self.assertEqual([p["code"] for p in self.kept_payloads(4711)], [])

        # A sign-in moves the parent's sign-in task on (1004); the one that finishes it says so (1003).
        self.assertEqual(self.command("sign_submit", parent, mood="2", content="快捷签到")["result"], 1)
        progress = self.next_payload(peer)["payload"]
        self.assertEqual((progress["code"], progress["id"], progress["note"]), ("1004", "0", "每日签到满7天：1/7"))
        db = sqlite3.connect(pathlib.Path(self.folder) / "state.sqlite")
        with db:
            db.execute("DELETE FROM sign_ins WHERE user_id = 5001")
            db.execute("UPDATE action_progress SET done = 6 WHERE user_id = 5001")
        db.close()
        self.assertEqual(self.command("sign_submit", parent, mood="2", content="快捷签到")["result"], 1)
        finished = self.next_payload(peer)["payload"]
        self.assertEqual((finished["code"], finished["aps"]["alert"], finished["note"]),
                         ("1003", "任务完成", "恭喜您完成了任务“每日签到满7天”"))
        # Signed once more the same day: refused, nothing pushed.
        self.assertEqual(self.command("sign_submit", parent, mood="2", content="快捷签到")["result"], 0)
        self.assertEqual([p["code"] for p in self.kept_payloads(5001)], ["1001", "1004", "1003"])
        peer.close()


class CipherTest(unittest.TestCase):
    def test_ciphers_agree_with_openssl(self):
        if shutil.which("openssl") is None:
            self.skipTest("no openssl")
        data = "token,20240101000000,42".encode() + b" " * 1
        data += b" " * (-len(data) % 8)
        ours = crypto.des_ecb_encrypt(data, crypto.EXTEND_DES_KEY)
        theirs = subprocess.run(["openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy", "-provider", "default",
                                 "-K", crypto.EXTEND_DES_KEY.hex()], input=data, capture_output=True)
        if theirs.returncode == 0:
            self.assertEqual(ours, theirs.stdout)
        theirs = subprocess.run(["openssl", "enc", "-des-ede3-cbc", "-K", crypto.CHAT_PASSWORD_KEY.hex(),
                                 "-iv", crypto.DES3_VECTOR.hex()], input="李明 4711".encode(), capture_output=True)
        self.assertEqual(crypto.des3_cbc_encrypt("李明 4711".encode(), crypto.CHAT_PASSWORD_KEY), theirs.stdout)
        self.assertEqual(crypto.des3_cbc_decrypt(theirs.stdout, crypto.CHAT_PASSWORD_KEY), "李明 4711".encode())
        self.assertIsNone(crypto.des3_cbc_decrypt(b"\x00" * 7, crypto.CHAT_PASSWORD_KEY))
        self.assertEqual(crypto.extend_token(crypto.make_extend("abc")), "abc")
        self.assertIsNone(crypto.extend_token("not hex"))

    def test_multipart_keeps_binary_parts_whole(self):
        data = bytes(range(256)) * 3
        body = (b"--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n\xe4\xbd\xa0\r\n"
                b"--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n"
                b"Content-Type: image/jpg\r\n\r\n" + data + b"\r\n--b--\r\n")
        pairs, files = httpbase.parse_multipart("multipart/form-data; boundary=b", body)
        self.assertEqual(pairs, [("a", "你")])
        self.assertEqual((files["f"].filename, files["f"].data), ("x.bin", data))


if __name__ == "__main__":
    unittest.main()
