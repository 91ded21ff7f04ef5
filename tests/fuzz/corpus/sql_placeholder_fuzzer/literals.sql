SELECT ':x ?', "a?b" FROM T -- :c ?
 WHERE D = :"Quoted Name" /* ? :e */ AND E = 'it''s :f' AND F = :g