#pragma once
// The names of the texts the program shows.  A name's value is the text's number in
// MURMURIX.DAT, the number a sysop edits in data/MURMURIX.TXT; groups follow that file's
// "# ---" headings and its order.  One enumerator a line, written "Name = number," (an alias
// would be "Name = OtherName," with the reason beside it): tests/files/text_names_test.cpp reads
// this file that way and holds every number against the shipped source.
#include <cstdint>

namespace mx {

enum class Text : int16_t {
    // New-user registration: the handle proposed to a first-time caller and the gender question.
    RegistrationWelcome = 1,
    HandleIntro1 = 2,
    HandleIntro2 = 3,
    ProposedHandle = 4,
    HandleAdvice1 = 5,
    HandleAdvice2 = 6,
    HandleAdvice3 = 7,
    AnotherHandlePrompt = 8,
    NewHandlePrompt = 9,
    HandleChosen = 10,
    HandleRefused = 11,
    GenderPrompt = 12,
    TutorialPrompt = 13,

    // User configuration menu: its lines, its answers, and the room's notices about it.
    ConfigTitle = 15,
    ConfigTitleRule = 16,
    ConfigHandleItem = 17,
    ConfigActionsItem = 18,
    ConfigGenderItem = 19,
    ConfigHelpItem = 21,
    ConfigQuitAbortItems = 22,
    ConfigChoicePrompt = 23,
    UserInSettings = 25,
    UserBackFromSettings = 26,
    ConfigHandlePrompt = 28,
    ConfigHandleRefused = 29,
    HandleChangedStart = 31,  // "* old is now known as ", then the new handle
    HandleChangedEnd = 32,
    ActionsSwitched = 33,
    GenderSwitched = 35,
    ChangesDiscarded = 41,
    ChangesSaved = 42,
    BackToChat = 43,
    PressAnyKey = 61,

    // Name colours: the code in front of a handle, and the one that follows it.
    MaleNameColor = 37,
    FemaleNameColor = 38,
    ActionColor = 39,  // actions, the rest of an action after a name, names without gender colours

    // Entering, talking, leaving: chat lines, whispers, broadcasts and the chat's own notices.
    QuitGoodbye = 45,
    UserEnteredChat = 46,
    UserLeftChat = 47,
    UserLostConnection = 48,
    MaleChatPrefix = 49,
    MaleWhisperPrefix = 50,
    NormalColor = 51,
    WhisperNoSuchUser = 53,
    WhisperToSelf = 54,
    WhisperSent = 55,
    LineSent = 56,
    LineFiltered = 57,
    CaretRefused = 58,
    ContinuationMark = 59,  // ends the first part of a wrapped line
    ChatPrompt = 60,
    FemaleChatPrefix = 64,
    FemaleWhisperPrefix = 65,
    BroadcastPrefix = 66,
    BroadcastRule = 67,
    DebugRoomPrefix = 68,
    DebugWhisperTarget = 69,
    NewUserArrived = 77,

    // Who is here: the notice of the room one is in and who else is in it.
    HereInRoom = 70,
    HereInMain = 71,
    HereBullet = 79,
    HereNameColor = 72,
    HereComma = 73,
    HereAnd = 78,
    HereAreSeveral = 74,
    HereIsOne = 75,
    HereIsNobody = 76,

    // Board node states and activities: the user list's line for a node not in the chat.
    NodeWaiting = 86,
    NodeLoggingOn = 87,
    NodeUsedBySysop = 89,
    NodeRunningEvent = 90,
    NodeDown = 91,
    NodeNotInChat = 92,
    ActivityBrowsing = 110,
    ActivityTransferring = 111,
    ActivityInDoor = 112,
    ActivityMail = 113,
    ActivitySysopChat = 114,
    ActivityMessageArea = 115,
    ActivityChatDoor = 116,
    ActivityBusy = 117,

    // Time: what is left, and the ways a visit ends by time or by the sysop.
    MinutesLeft = 97,
    OutOfTimeGoodbye = 98,
    UserOutOfTime = 99,
    UserForcedOut = 100,
    SysopEndedVisit = 101,
    FiveMinutesLeft = 102,

    // Paging: PAGE's answers, a page received, and a page between others seen in debug mode.
    PageSelf = 103,
    PageNoSuchNode = 104,
    PageNobodyOnNode = 106,
    PageAlreadyWaiting = 107,
    PageBusy = 108,
    PageSentToBoard = 109,
    PageSentInChat = 158,
    PageReceived = 159,
    DebugPageEnd = 160,
    DebugPageStart = 161,

    // Actions: a misused action and the ACTIONS list's heading.
    ActionMisused = 119,
    ActionListTitle = 120,
    ActionListRule = 121,

    // Rooms: moving between rooms, locks, titles and invitations.
    YouEnterMain = 130,
    YouLeaveMain = 131,
    YouEnterRoom = 132,
    YouLeaveRoom = 133,
    RoomNowLocked = 134,
    RoomNowUnlocked = 135,
    OnlyInOwnRoom = 136,
    UserEnteredRoom = 150,
    UserLeftRoom = 151,
    NotInYourRoom = 156,
    NoRoomToJoin = 163,
    RoomLocked = 164,
    TitleCleared = 178,
    TitleSet = 179,
    InviteSent = 190,
    InviteWithdrawn = 191,
    InvitedBy = 192,
    UninvitedBy = 193,
    UserUninvited = 194,
    InviteJoinHint = 195,

    // Arriving: the recent lines of a room shown to a caller who has just come in.
    RecentHeading = 196,
    RecentLineColor = 197,  // in front of every recent line, whose own colours are left out
    RecentAge = 198,        // "(5m ago) ", in front of a line that carries its time
    RecentLiveMark = 199,

    // A third choice of gender, offered where the sysop switches it on: the registration's
    // question and answer, and the configuration menu's word for it.
    GenderPromptWithThey = 200,
    TheyChosen = 201,
    TheyGenderWord = 202,

    // Giving time: GIVETIME's answers and the gift received.
    TimeGivenStart = 141,  // "You have given N minutes to ", then the handle
    TimeGivenEnd = 142,
    TimeReceivedStart = 143,  // "You have received N minutes from ", then the handle
    TimeReceivedEnd = 144,
    GiveBadAmount = 145,
    NoOtherUserByHandle = 146,  // also INVITE's and UNINVITE's answer
    GiveOverLimit = 147,
    GiveSwitchedOff = 148,

    // Ignoring: IGNORE's answers and the notices to the one ignored.
    IgnoreSelf = 165,
    IgnoreNoSuchUser = 166,
    NowIgnoring = 167,
    IgnoredBy = 168,
    NoLongerIgnoring = 169,
    UnignoredBy = 170,

    // Errors: a node that left through an error, a whisper across rooms, a node that waits
    // for a lock, a node number another process is using.
    UserLeftOnError = 153,
    WhisperOtherRoom = 155,
    ChatBusy = 203,
    NodeInUse = 204,

    // The ring under load: lines that wait for the sending rule, a reader the ring ran
    // ahead of (and a message to it among what it missed), a line not sent while another
    // node holds the message file and does not answer, and the file free again.
    LinesWait = 280,
    MissedMessages = 281,
    RingStuck = 282,
    RingMovesAgain = 283,
    MissedToYou = 284,

    // Room list: SCAN's heading and its line for each open room.
    RoomListTitle = 171,
    RoomListHeader = 173,
    RoomListOwner = 172,
    RoomListLocked = 174,
    RoomListInvited = 175,

    // User list: USERS's heading and its line for each node.
    UserListTitle = 180,
    UserListRule = 181,
    UserListNode = 182,
    UserListBeforeHandle = 183,
    UserListInMain = 184,
    UserListInRoom = 185,
    UserListRoomTitle = 186,
    UserListInSettings = 187,
    UserListRegistering = 188,
    UserListOnBoard = 189,

    // The link to a chat network: its users-list line, the notice on entry, its own notices.
    UserListLink = 210,
    MainIsLinked = 211,
    LinkDown = 212,
    LinkBack = 213,
    LinkLinesLost = 214,
    LinkFlood = 215,
    LinkUnsent = 230,
    LinkChannelFlood = 231,
    LinkStopped = 232,

    // The sysop commands' answers: what each did, or why it did nothing.
    SysopNoSuchNode = 260,
    SysopNodeEmpty = 261,
    SysopHailed = 262,
    SysopHidden = 263,
    SysopHiddenFromLists = 264,  // HIDE where the board has no NODEINFO.DAT to mark
    SysopCleared = 265,
    SysopZapped = 266,
    SysopDropped = 267,
    SysopDebugOn = 268,
    SysopDebugOff = 269,
    SysopRecordingTo = 270,
    SysopRecordingKept = 271,
    SysopRecordFailed = 272,

    // Help for a word that is no command and names nobody.
    CommandsHint = 273,

    // A room title longer than the record holds: what was kept.
    TitleCut = 274,
};

/// The user list's text for a board node's activity byte: 0 to 6 have one each, any other
/// value is "busy".
constexpr Text BoardActivityText(int activity) {
    switch (activity) {
        case 0:
            return Text::ActivityBrowsing;
        case 1:
            return Text::ActivityTransferring;
        case 2:
            return Text::ActivityInDoor;
        case 3:
            return Text::ActivityMail;
        case 4:
            return Text::ActivitySysopChat;
        case 5:
            return Text::ActivityMessageArea;
        case 6:
            return Text::ActivityChatDoor;
        default:
            return Text::ActivityBusy;
    }
}

}  // namespace mx
