-- Accounts, their credentials and their synced work. Ids exposed to clients are random text;
-- tasks and agents keep an integer `seq` so lists come back in creation order.
CREATE TABLE users (
    id            INTEGER PRIMARY KEY,
    email         TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT    NOT NULL,
    plan          TEXT    NOT NULL DEFAULT 'self-hosted',
    credits       REAL    NOT NULL DEFAULT 0 CHECK (credits >= 0),
    created_at    TEXT    NOT NULL
);

-- Bearer tokens: app sessions from the sign-in page, API keys, and browser sessions of the
-- service's own pages. Only a hash of each token is kept.
CREATE TABLE tokens (
    id           INTEGER PRIMARY KEY,
    user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind         TEXT    NOT NULL CHECK (kind IN ('session', 'api', 'web')),
    name         TEXT    NOT NULL DEFAULT '',
    hash         BLOB    NOT NULL UNIQUE,
    created_at   TEXT    NOT NULL,
    revoked_at   TEXT
);
CREATE INDEX tokens_user ON tokens(user_id);

CREATE TABLE projects (
    seq         INTEGER PRIMARY KEY,
    id          TEXT    NOT NULL UNIQUE,
    user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name        TEXT    NOT NULL,
    description TEXT,
    created_at  TEXT    NOT NULL
);
CREATE INDEX projects_user ON projects(user_id, seq);

CREATE TABLE tasks (
    seq            INTEGER PRIMARY KEY,
    id             TEXT    NOT NULL UNIQUE,
    project_id     TEXT    NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    instructions   TEXT    NOT NULL,
    task_knowledge TEXT    NOT NULL,
    status         TEXT    NOT NULL
        CHECK (status IN ('TODO', 'IN_PROGRESS', 'IN_REVIEW', 'COMPLETE', 'CANCELLED')),
    created_at     TEXT    NOT NULL
);
CREATE INDEX tasks_project ON tasks(project_id, seq);

CREATE TABLE agents (
    seq           INTEGER PRIMARY KEY,
    id            TEXT    NOT NULL UNIQUE,
    project_id    TEXT    NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    name          TEXT    NOT NULL,
    system_prompt TEXT    NOT NULL,
    created_at    TEXT    NOT NULL
);
CREATE INDEX agents_project ON agents(project_id, seq);

-- A user's own provider keys, sealed with the server key; `masked` is what may be shown.
CREATE TABLE provider_keys (
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    provider   TEXT    NOT NULL,
    sealed     BLOB    NOT NULL,
    masked     TEXT    NOT NULL,
    updated_at TEXT    NOT NULL,
    PRIMARY KEY (user_id, provider)
);
