#include "protocol/PasswordChange.h"

#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "protocol/ServerCommands.h"

namespace {
constexpr std::size_t kReservedBytes = 18;
}  // namespace

std::vector<BYTE> BuildPasswordChange(const USER_RECORD& me, std::string_view newPassword) {
    ByteWriter out;
    out.WriteU32(server_cmd::kWordAccountData);
    out.WriteU8(server_cmd::kAccountOpPassword);
    out.WriteU32(1);
    out.WriteU32(me.id);
    out.WriteFixedText(FixedTextView(me.loginName), kUserNameSize);
    out.WriteFixedText(FixedTextView(me.displayName), kUserNameSize);
    out.WriteFixedText(newPassword, kUserNameSize);
    out.WriteFixedText(FixedTextView(me.extraText), kUserNameSize);
    out.WriteZeros(kReservedBytes);
    out.WriteU8(static_cast<BYTE>(me.role & 0xFF));
    out.WriteU8(me.serverByte != 0 ? 1 : 0);
    return out.Bytes();
}
